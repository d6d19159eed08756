#include "data_sets.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "infections.h"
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

constexpr std::uint32_t NOTHING_FOUND = std::numeric_limits<std::uint32_t>::max();

// A row's place in 8 bytes, as each allele of the counts form keeps it: the
// file in the top 20 bits, the line in the other 44 (inputs of more than a
// million files, or of more than 17 million million lines, are refused).
std::uint64_t packed(const source& at)
{
    constexpr int LINE_BITS = 44;
    if (at.file >= (std::uint32_t{1} << 20U) || at.line < 0 ||
        at.line >= (std::int64_t{1} << LINE_BITS)) {
        throw std::length_error("too many input files, or too many lines in one");
    }
    return (std::uint64_t{at.file} << LINE_BITS) | static_cast<std::uint64_t>(at.line);
}

source unpacked(const std::uint64_t bits)
{
    constexpr int LINE_BITS = 44;
    return {static_cast<std::uint32_t>(bits >> LINE_BITS),
            static_cast<std::int64_t>(bits & ((std::uint64_t{1} << LINE_BITS) - 1))};
}

std::uint64_t pair_key(const std::uint32_t high, const std::uint32_t low)
{
    return (std::uint64_t{high} << 32U) | low;
}

// Up to this many alleles a data set finds an allele by looking at each
// (as quick as an index at this size, and the index would take more room
// than the alleles).
constexpr std::size_t SCANNED = 64;

}  // namespace

// A sample typed at one marker: its number in the data set, its first row,
// and the allele of that row (its place among the data set's alleles, or
// NOTHING_FOUND for the none word).
struct data_set_builder::sample_state {
    std::uint32_t index = 0;
    std::uint32_t first_allele = NOTHING_FOUND;
    source first;
    bool conflict_reported = false;
};

// What only a data set of the samples form needs: every sample, by name,
// and every (allele, sample) pair seen, one entry per distinct pair.
struct data_set_builder::sample_part {
    std::unordered_map<name_id, sample_state> samples;
    std::unordered_set<std::uint64_t> pairs;
    std::int64_t none_samples = 0;  // with the none word: then a complete sample
};

// A data set being gathered, held compactly: its names as ids, per allele
// its id, count and (counts form) the packed place of its row.
struct data_set_builder::entry {
    name_id population = 0;
    name_id marker = 0;
    origin kind = origin::unknown;
    bool spoiled = false;
    source first;

    std::vector<name_id> alleles;
    std::vector<std::int64_t> counts;
    // Past SCANNED alleles, an open-addressing index of them: place + 1, 0
    // where free.
    std::vector<std::uint32_t> allele_slots;

    // Counts form: n and the row that set it, and each allele's row: while
    // they stand on consecutive lines of one file, as they usually do, the
    // first one's alone; else every one's, packed.
    std::int64_t n = 0;
    source n_row;
    source first_allele_row;
    bool rows_in_sequence = true;
    std::vector<std::uint64_t> allele_rows;

    // Notes the row of the allele about to be added.
    void note_row(const source& at)
    {
        const std::size_t place = alleles.size();
        if (place == 0) {
            first_allele_row = at;
            return;
        }
        if (rows_in_sequence) {
            if (at.file == first_allele_row.file &&
                at.line == first_allele_row.line + static_cast<std::int64_t>(place)) {
                return;
            }
            allele_rows.reserve(place + 1);
            for (std::size_t j = 0; j < place; ++j) {
                allele_rows.push_back(packed(row_of(j)));
            }
            rows_in_sequence = false;
        }
        allele_rows.push_back(packed(at));
    }

    source row_of(const std::size_t place) const
    {
        if (rows_in_sequence) {
            return {first_allele_row.file,
                    first_allele_row.line + static_cast<std::int64_t>(place)};
        }
        return unpacked(allele_rows[place]);
    }

    std::unique_ptr<sample_part> samples;

    static std::size_t slot_of(name_id allele, std::size_t mask)
    {
        return (std::size_t{allele} * 0x9E3779B97F4A7C15ULL >> 20U) & mask;
    }

    // The allele's place among the data set's, if it has it.
    std::optional<std::uint32_t> place_of(const name_id allele) const
    {
        if (allele_slots.empty()) {
            for (std::size_t j = 0; j < alleles.size(); ++j) {
                if (alleles[j] == allele) {
                    return static_cast<std::uint32_t>(j);
                }
            }
            return std::nullopt;
        }
        const std::size_t mask = allele_slots.size() - 1;
        for (std::size_t at = slot_of(allele, mask); allele_slots[at] != 0; at = (at + 1) & mask) {
            if (alleles[allele_slots[at] - 1] == allele) {
                return allele_slots[at] - 1;
            }
        }
        return std::nullopt;
    }

    // Adds an allele not yet in the data set; returns its place.
    std::uint32_t add_allele(const name_id allele, const std::int64_t count)
    {
        const auto place = static_cast<std::uint32_t>(alleles.size());
        alleles.push_back(allele);
        counts.push_back(count);
        if (alleles.size() <= SCANNED) {
            return place;
        }
        if (2 * alleles.size() > allele_slots.size()) {  // rebuilt with room to grow
            std::size_t size = 1;
            while (size < 4 * alleles.size()) {
                size *= 2;
            }
            allele_slots.assign(size, 0);
            for (std::size_t j = 0; j + 1 < alleles.size(); ++j) {
                insert_slot(static_cast<std::uint32_t>(j));
            }
        }
        insert_slot(place);
        return place;
    }

    void insert_slot(const std::uint32_t place)
    {
        const std::size_t mask = allele_slots.size() - 1;
        std::size_t at = slot_of(alleles[place], mask);
        while (allele_slots[at] != 0) {
            at = (at + 1) & mask;
        }
        allele_slots[at] = place + 1;
    }

    sample_part& sample_data()
    {
        if (!samples) {
            samples = std::make_unique<sample_part>();
        }
        return *samples;
    }
};

struct data_set_builder::index {
    std::deque<entry> entries;                                  // in the order first met
    std::unordered_map<std::uint64_t, std::uint32_t> by_names;  // (population, marker)
    entry* last = nullptr;  // rows of one data set usually come together

    similar_names populations;
    similar_names markers;
    std::unordered_map<name_id, similar_names> alleles_by_marker;
    std::unordered_map<name_id, similar_names> samples_by_population;
    // The names already met as a population (id) or marker (id + 2^32), the
    // (marker, allele) and the (population, sample) pairs: only a new one
    // can be like another.
    std::unordered_set<std::uint64_t> met;
    std::unordered_set<std::uint64_t> alleles_met;
    std::unordered_set<std::uint64_t> samples_met;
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
    : errors_(errors),
      none_word_(std::move(none_word)),
      none_folded_(folded(none_word_)),
      infections_(std::make_unique<infected_samples>()),
      index_(std::make_unique<index>())
{
}

bool data_set_builder::is_none(std::string_view allele) const
{
    // Most alleles differ from the word in length even with spaces cut.
    return allele.size() >= none_folded_.size() && folded(allele) == none_folded_;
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
    return errors_.place(file_name(at.file), at.line);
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
    if (idx.last != nullptr && names_[idx.last->population] == population &&
        names_[idx.last->marker] == marker) {
        return *idx.last;
    }
    const name_id population_id = names_.intern(population);
    const name_id marker_id = names_.intern(marker);
    if (idx.entries.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("more than 4 billion data sets");
    }
    const auto [found, added] = idx.by_names.try_emplace(
        pair_key(population_id, marker_id), static_cast<std::uint32_t>(idx.entries.size()));
    if (added) {
        // Room for as many alleles as the data set before had, which the
        // next is likely to have too: no room wasted by growing.
        const std::size_t expected =
            idx.entries.empty() ? 0 : std::min<std::size_t>(idx.entries.back().alleles.size(), 256);
        entry& fresh = idx.entries.emplace_back();
        fresh.alleles.reserve(expected);
        fresh.counts.reserve(expected);
        fresh.population = population_id;
        fresh.marker = marker_id;
        fresh.first = at;
        // A name is first met where the first data set with it is.
        if (idx.met.insert(pair_key(0, population_id)).second) {
            warn_similar(at, "population", population_id, idx.populations, "");
        }
        if (idx.met.insert(pair_key(1, marker_id)).second) {
            warn_similar(at, "marker", marker_id, idx.markers, "");
        }
    }
    idx.last = &idx.entries[found->second];
    return *idx.last;
}

void data_set_builder::warn_similar(const source& at, std::string_view kind, const name_id id,
                                    similar_names& names, std::string_view scope)
{
    const std::string_view name = names_[id];
    const similar_names::alike earlier = names.meet(name, at);
    // Only the messages shown are built; the rest are counted.
    std::size_t built = 0;
    for (const similar_names::met& other : earlier.first) {
        if (errors_.warnings_full()) {
            break;
        }
        errors_.warn(file_name(at.file), at.line,
                     std::string(scope) + std::string(kind) + " " + quoted(name) + " and " +
                         quoted(other.name) + " at " + where(other.first) + " differ only by " +
                         std::string(how_they_differ(name, other.name)) +
                         "; they are taken as two " + std::string(kind) + "s");
        ++built;
    }
    errors_.count_warnings(earlier.total - built);
}

void data_set_builder::warn_similar_allele(const source& at, const entry& set, const name_id allele)
{
    index& idx = *index_;
    if (idx.alleles_met.insert(pair_key(set.marker, allele)).second) {
        warn_similar(at, "allele", allele, idx.alleles_by_marker[set.marker],
                     "marker " + quoted(names_[set.marker]) + ": ");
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
    const name_id allele_id = names_.intern(allele);
    if (const auto place = set.place_of(allele_id)) {
        report(at, population, marker,
               "allele " + quoted(allele) + " is repeated; it is first given at " +
                   where(set.row_of(*place)));
        set.spoiled = true;
        return;
    }
    set.note_row(at);
    set.add_allele(allele_id, count);
    warn_similar_allele(at, set, allele_id);
}

void data_set_builder::add_sample(const source& at, std::string_view population,
                                  std::string_view marker, std::string_view sample,
                                  std::string_view allele)
{
    if (collector_ != nullptr) {
        // The none word as the collector knows it, however it was spelt.
        collector_->add(at, population, marker, sample, is_none(allele) ? none_word_ : allele);
    }
    entry& set = find(at, population, marker);
    if (!agrees(set.kind, origin::samples)) {
        report(at, population, marker,
               "given as samples here but as " + std::string(name_of(set.kind)) + " at " +
                   where(set.first));
        set.spoiled = true;
        return;
    }
    sample_part& part = set.sample_data();
    const bool nothing = is_none(allele);
    const name_id sample_id = names_.intern(sample);
    auto found_sample = part.samples.find(sample_id);
    if (found_sample != part.samples.end() &&
        (found_sample->second.first_allele == NOTHING_FOUND) != nothing) {
        report_conflict(at, set, found_sample->second, sample, allele);
        return;
    }
    std::uint32_t place = NOTHING_FOUND;
    if (!nothing) {
        // The none word needs no place: the sample's state below says it all.
        const name_id allele_id = names_.intern(allele);
        if (const auto found = set.place_of(allele_id)) {
            place = *found;
        } else {
            place = set.add_allele(allele_id, 0);
            warn_similar_allele(at, set, allele_id);
        }
    }
    if (found_sample == part.samples.end()) {
        const auto number = static_cast<std::uint32_t>(part.samples.size());
        found_sample = part.samples.emplace(sample_id, sample_state{number, place, at}).first;
        if (nothing) {
            ++part.none_samples;
        } else {
            infections_->note(population, sample, marker, at);
        }
        index& idx = *index_;
        if (idx.samples_met.insert(pair_key(set.population, sample_id)).second) {
            warn_similar(at, "sample", sample_id, idx.samples_by_population[set.population],
                         population.empty() ? "" : "population " + quoted(population) + ": ");
        }
    }
    if (place == NOTHING_FOUND) {
        return;
    }
    if (part.pairs.insert(pair_key(place, found_sample->second.index)).second) {
        ++set.counts[place];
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
    const std::string here = is_none(allele) ? nothing : "has allele " + quoted(allele);
    const std::string there = state.first_allele == NOTHING_FOUND
                                  ? nothing
                                  : "has allele " + quoted(names_[set.alleles[state.first_allele]]);
    report(at, names_[set.population], names_[set.marker],
           "sample " + quoted(sample) + " " + here + " here but " + there + " at " +
               where(state.first) + "; a sample cannot have both at one marker");
}

std::int64_t data_set_builder::drop_contradicted_none(entry& set)
{
    if (!set.samples || set.samples->none_samples == 0) {
        return 0;
    }
    // In the order the samples were met, whatever order the map keeps.
    const std::string_view population = names_[set.population];
    std::vector<std::pair<name_id, const sample_state*>> contradicted;
    for (const auto& [sample, state] : set.samples->samples) {
        if (state.first_allele == NOTHING_FOUND &&
            infections_->find(population, names_[sample]) != nullptr) {
            contradicted.emplace_back(sample, &state);
        }
    }
    std::sort(contradicted.begin(), contradicted.end(),
              [](const auto& a, const auto& b) { return a.second->index < b.second->index; });
    for (const auto& [sample, state] : contradicted) {
        const infected_samples::infection& seen = *infections_->find(population, names_[sample]);
        errors_.warn(file_name(state->first.file), state->first.line,
                     describe(population, names_[set.marker]) + ": sample " +
                         quoted(names_[sample]) + " is " + quoted(none_word_) +
                         " (nothing found) here but has an allele at marker " +
                         quoted(seen.marker) + " at " + where(seen.at) +
                         ", so it is infected; the sample is taken as not typed at this marker");
    }
    const auto dropped = static_cast<std::int64_t>(contradicted.size());
    set.samples->none_samples -= dropped;
    return dropped;
}

std::vector<data_set> data_set_builder::finish()
{
    std::vector<data_set> ready;
    ready.reserve(index_->entries.size());
    for (entry& set : index_->entries) {
        // What only the gathering needed goes at once.
        std::vector<std::uint64_t>().swap(set.allele_rows);
        std::vector<std::uint32_t>().swap(set.allele_slots);
        // Before the samples go, as the warnings name them.
        const std::int64_t dropped = drop_contradicted_none(set);
        const bool nothing_found = set.samples && set.samples->none_samples > 0;
        const auto samples =
            static_cast<std::int64_t>(set.samples ? set.samples->samples.size() : 0) - dropped;
        set.samples.reset();
        if (set.spoiled || set.kind == origin::unknown || rows_lost_) {
            std::vector<name_id>().swap(set.alleles);
            std::vector<std::int64_t>().swap(set.counts);
            continue;
        }
        data_set out;
        out.population = set.population;
        out.marker = set.marker;
        out.first = set.first;
        if (set.kind == origin::samples) {
            out.model = nothing_found ? sample_model::complete : sample_model::partial;
            out.n = samples;
            if (out.n == 0) {
                continue;  // every sample's none was contradicted: none is typed here
            }
        } else {
            out.model = set.kind == origin::hosts ? sample_model::complete : sample_model::partial;
            out.n = set.n;
        }
        // Taken over where they have no room to spare; else copied to their
        // exact size.
        const auto exact = []<typename T>(std::vector<T>& held) {
            std::vector<T> taken;
            if (held.capacity() == held.size()) {
                taken = std::move(held);
            } else {
                taken.assign(held.begin(), held.end());
            }
            std::vector<T>().swap(held);
            return taken;
        };
        out.alleles = exact(set.alleles);
        out.counts = exact(set.counts);
        if (const auto why = check_data(out.model, out.n, out.counts)) {
            report(out.first, names_[out.population], names_[out.marker], *why);
            continue;
        }
        ready.push_back(std::move(out));
    }
    index_->entries.clear();
    index_->by_names.clear();
    index_->last = nullptr;
    return ready;
}

}  // namespace allele_mle::sheets
