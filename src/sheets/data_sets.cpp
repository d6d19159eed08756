#include "data_sets.h"

#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "sample_sets.h"
#include "similar_names.h"

namespace allele_mle::sheets {
namespace {

// What the first row of a data set made it: counts with hosts or with
// infected, or samples. Every later row must agree.
enum class origin { unknown, hosts, infected, samples };

std::string_view name_of(origin kind)
{
    switch (kind) {
    case origin::hosts:
        return "counts with hosts";
    case origin::infected:
        return "counts with infected";
    case origin::samples:
        return "samples";
    case origin::unknown:
        break;
    }
    return "a refused row";
}

// Lets the maps below be searched with a string_view, without a copy.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};

template <typename T>
using text_map = std::unordered_map<std::string, T, text_hash, std::equal_to<>>;

constexpr std::uint32_t NOTHING_FOUND = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// A sample typed at one marker: its first row, and the allele of that row
// (NOTHING_FOUND for the none word).
struct data_set_builder::sample_state {
    std::uint32_t index = 0;
    std::uint32_t first_allele = NOTHING_FOUND;
    source first;
    bool conflict_reported = false;
};

struct data_set_builder::entry {
    std::string population;
    std::string marker;
    source first;
    origin kind = origin::unknown;
    bool spoiled = false;
    similar_names* allele_names = nullptr;  // of the marker, in every population

    std::vector<std::string> alleles;
    std::vector<std::int64_t> counts;
    text_map<std::uint32_t> allele_index;

    // Counts form: n and the row that set it, and each allele's row.
    std::int64_t n = 0;
    source n_row;
    std::vector<source> allele_rows;

    // Samples form: every sample, and every (allele, sample) pair seen.
    text_map<sample_state> samples;
    std::unordered_set<std::uint64_t> pairs;
    bool nothing_found = false;  // a sample with the none word: a complete sample
};

struct data_set_builder::index {
    std::deque<entry> entries;  // in the order first met
    std::unordered_map<std::string, std::size_t> by_key;
    entry* last = nullptr;  // rows of one data set usually come together

    similar_names populations;
    similar_names markers;
    std::unordered_map<std::string, similar_names> alleles_by_marker;
};

std::string describe(std::string_view population, std::string_view marker)
{
    std::string text;
    if (!population.empty()) {
        text = "population " + quoted(population) + ", ";
    }
    return text + "marker " + quoted(marker);
}

data_set_builder::data_set_builder(diagnostics& errors, std::string none_word)
    : errors_(errors), none_word_(std::move(none_word)), index_(std::make_unique<index>())
{
}

data_set_builder::~data_set_builder() = default;

std::uint32_t data_set_builder::add_file(std::string name)
{
    files_.push_back(std::move(name));
    return static_cast<std::uint32_t>(files_.size() - 1);
}

const std::string& data_set_builder::file_name(std::uint32_t file) const
{
    return files_.at(file);
}

std::string data_set_builder::where(const source& at) const
{
    return escaped(file_name(at.file)) + ':' + std::to_string(at.line);
}

void data_set_builder::report(const source& at, std::string_view population,
                              std::string_view marker, std::string_view message)
{
    errors_.report(file_name(at.file), at.line,
                   describe(population, marker) + ": " + std::string(message));
}

data_set_builder::entry& data_set_builder::find(const source& at, std::string_view population,
                                                std::string_view marker)
{
    index& idx = *index_;
    if (idx.last != nullptr && idx.last->population == population && idx.last->marker == marker) {
        return *idx.last;
    }
    // The population's length first keeps every pair of names apart.
    std::string key = std::to_string(population.size());
    key += ':';
    key += population;
    key += marker;
    const auto [found, added] = idx.by_key.try_emplace(std::move(key), idx.entries.size());
    if (added) {
        entry& fresh = idx.entries.emplace_back();
        fresh.population = population;
        fresh.marker = marker;
        fresh.first = at;
        fresh.allele_names = &idx.alleles_by_marker[std::string(marker)];
        // A name is first met where the first data set with it is.
        warn_similar(at, "population", population, nullptr);
        warn_similar(at, "marker", marker, nullptr);
    }
    idx.last = &idx.entries[found->second];
    return *idx.last;
}

void data_set_builder::warn_similar(const source& at, std::string_view kind, std::string_view name,
                                    const entry* set)
{
    index& idx = *index_;
    similar_names& names = set != nullptr         ? *set->allele_names
                           : kind == "population" ? idx.populations
                                                  : idx.markers;
    for (const similar_names::met& earlier : names.meet(name, at)) {
        std::string message = set != nullptr ? "marker " + quoted(set->marker) + ": " : "";
        message += std::string(kind) + " " + quoted(name) + " and " + quoted(earlier.name) +
                   " at " + where(earlier.first) + " differ only by " +
                   std::string(how_they_differ(name, earlier.name));
        if (set != nullptr && (name == none_word_ || earlier.name == none_word_)) {
            const std::string_view allele = name == none_word_ ? earlier.name : name;
            message += "; " + quoted(none_word_) + " is the word for nothing found, and " +
                       quoted(allele) + " is taken as an allele";
        } else {
            message += "; they are taken as two " + std::string(kind) + "s";
        }
        errors_.warn(file_name(at.file), at.line, message);
    }
}

namespace {

// Sets the kind of a data set's first row, or says whether a later row agrees.
bool agrees(origin& kind, origin row)
{
    if (kind == origin::unknown) {
        kind = row;
    }
    return kind == row;
}

}  // namespace

void data_set_builder::spoil(const source& at, std::string_view population, std::string_view marker)
{
    find(at, population, marker).spoiled = true;
}

void data_set_builder::add_count(const source& at, std::string_view population,
                                 std::string_view marker, std::string_view allele,
                                 sample_model model, std::int64_t n, std::int64_t count)
{
    entry& set = find(at, population, marker);
    const origin row = model == sample_model::complete ? origin::hosts : origin::infected;
    const std::string_view column = model == sample_model::complete ? "hosts" : "infected";
    if (!agrees(set.kind, row)) {
        report(at, population, marker,
               "given as " + std::string(name_of(row)) + " here but as " +
                   std::string(name_of(set.kind)) + " at " + where(set.first));
        set.spoiled = true;
        return;
    }
    if (set.n == 0) {
        set.n = n;
        set.n_row = at;
    } else if (n != set.n) {
        report(at, population, marker,
               std::string(column) + " is " + std::to_string(n) + " here but " +
                   std::to_string(set.n) + " at " + where(set.n_row) +
                   "; every row of a data set must give the same");
        set.spoiled = true;
        return;
    }
    const auto [found, added] = set.allele_index.try_emplace(
        std::string(allele), static_cast<std::uint32_t>(set.alleles.size()));
    if (!added) {
        report(at, population, marker,
               "allele " + quoted(allele) + " is repeated; it is first given at " +
                   where(set.allele_rows[found->second]));
        set.spoiled = true;
        return;
    }
    set.alleles.emplace_back(allele);
    set.counts.push_back(count);
    set.allele_rows.push_back(at);
    warn_similar(at, "allele", allele, &set);
}

void data_set_builder::add_sample(const source& at, std::string_view population,
                                  std::string_view marker, std::string_view sample,
                                  std::string_view allele)
{
    if (collector_ != nullptr) {
        collector_->add(at, population, marker, sample, allele);
    }
    entry& set = find(at, population, marker);
    if (!agrees(set.kind, origin::samples)) {
        report(at, population, marker,
               "given as samples here but as " + std::string(name_of(set.kind)) + " at " +
                   where(set.first));
        set.spoiled = true;
        return;
    }
    const bool nothing = allele == none_word_;
    auto found_sample = set.samples.find(sample);
    if (found_sample != set.samples.end() &&
        (found_sample->second.first_allele == NOTHING_FOUND) != nothing) {
        report_conflict(at, set, found_sample->second, sample, allele);
        return;
    }
    std::uint32_t allele_id = NOTHING_FOUND;
    if (nothing) {
        if (!set.nothing_found) {
            warn_similar(at, "allele", allele, &set);
        }
        set.nothing_found = true;
    } else if (const auto found = set.allele_index.find(allele); found != set.allele_index.end()) {
        allele_id = found->second;
    } else {
        allele_id = static_cast<std::uint32_t>(set.alleles.size());
        set.allele_index.emplace(allele, allele_id);
        set.alleles.emplace_back(allele);
        set.counts.push_back(0);
        warn_similar(at, "allele", allele, &set);
    }
    if (found_sample == set.samples.end()) {
        const auto number = static_cast<std::uint32_t>(set.samples.size());
        found_sample = set.samples.emplace(sample, sample_state{number, allele_id, at}).first;
    }
    if (allele_id == NOTHING_FOUND) {
        return;
    }
    const std::uint64_t pair = (std::uint64_t{allele_id} << 32U) | found_sample->second.index;
    if (set.pairs.insert(pair).second) {
        ++set.counts[allele_id];
    }
}

void data_set_builder::report_conflict(const source& at, entry& set, sample_state& state,
                                       std::string_view sample, std::string_view allele)
{
    set.spoiled = true;
    if (state.conflict_reported) {
        return;
    }
    state.conflict_reported = true;
    const std::string nothing = "is " + quoted(none_word_) + " (nothing found)";
    const std::string here = allele == none_word_ ? nothing : "has allele " + quoted(allele);
    const std::string there = state.first_allele == NOTHING_FOUND
                                  ? nothing
                                  : "has allele " + quoted(set.alleles[state.first_allele]);
    report(at, set.population, set.marker,
           "sample " + quoted(sample) + " " + here + " here but " + there + " at " +
               where(state.first) + "; a sample cannot have both at one marker");
}

std::vector<data_set> data_set_builder::finish()
{
    std::vector<data_set> ready;
    for (entry& set : index_->entries) {
        if (set.spoiled || set.kind == origin::unknown || rows_lost_) {
            continue;
        }
        data_set out;
        out.population = std::move(set.population);
        out.marker = std::move(set.marker);
        out.first = set.first;
        if (set.kind == origin::samples) {
            out.model = set.nothing_found ? sample_model::complete : sample_model::partial;
            out.n = static_cast<std::int64_t>(set.samples.size());
        } else {
            out.model = set.kind == origin::hosts ? sample_model::complete : sample_model::partial;
            out.n = set.n;
        }
        out.alleles = std::move(set.alleles);
        out.counts = std::move(set.counts);
        if (const auto why = check_data(out.model, out.n, out.counts)) {
            report(out.first, out.population, out.marker, *why);
            continue;
        }
        ready.push_back(std::move(out));
    }
    index_->entries.clear();
    index_->by_key.clear();
    index_->last = nullptr;
    return ready;
}

}  // namespace allele_mle::sheets
