// Rows of either form gathered into data sets, one per population and marker,
// with the checks that need more than one row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "fit.h"
#include "name_pool.h"

namespace allele_mle::sheets {

class infected_samples;
class similar_names;

// Where a row stands: an index into the file names, and its line.
struct source {
    std::uint32_t file = 0;
    std::int64_t line = 0;
};

// One marker in one population, ready to be fitted. Its names are held
// once, in the name_pool of the builder that made it (data_set_builder::
// names()), so that a data set takes little more memory than its counts.
struct data_set {
    name_id population = 0;  // "" when the input has no population column
    name_id marker = 0;
    sample_model model = sample_model::complete;
    std::int64_t n = 0;                // M or N
    std::vector<name_id> alleles;      // in the order first met
    std::vector<std::int64_t> counts;  // z_j, one per allele
    source first;                      // the data set's first row
};

// The allele of a sample typed at a marker in which nothing was found,
// unless the user chooses another word.
inline constexpr std::string_view DEFAULT_NONE_WORD = "none";

// `population "A", marker "m1"`, or `marker "m1"` when the population is
// empty: how messages name a data set.
std::string describe(std::string_view population, std::string_view marker);

class sample_set_collector;

class data_set_builder {
public:
    // `none_word` is the allele of a sample in which nothing was found.
    explicit data_set_builder(diagnostics& errors,
                              std::string none_word = std::string(DEFAULT_NONE_WORD));
    ~data_set_builder();
    data_set_builder(const data_set_builder&) = delete;
    data_set_builder& operator=(const data_set_builder&) = delete;

    // Registers an input; its index goes into every source of its rows.
    std::uint32_t add_file(std::string name);
    const std::string& file_name(std::uint32_t file) const;

    // A row of the counts form, its numbers already checked on their own:
    // n is hosts (complete) or infected (partial), 1 <= n <= MAX_HOSTS, and
    // 0 <= count <= n.
    void add_count(const source& at, std::string_view population, std::string_view marker,
                   std::string_view allele, sample_model model, std::int64_t n, std::int64_t count);

    // A row of the samples form of a sample typed at the marker: the allele
    // found, or the none word when nothing was found (matched ignoring letter
    // case and white space at either end). (A row whose allele is missing,
    // not typed, counts nowhere and is not given here.)
    void add_sample(const source& at, std::string_view population, std::string_view marker,
                    std::string_view sample, std::string_view allele);

    // Every later row of the samples form is also handed to `collector`
    // (nothing when null), which keeps the samples apart for the joint fit.
    void collect_samples(sample_set_collector* collector)
    {
        collector_ = collector;
    }

    // A row of this data set was refused: the data set cannot be checked as
    // a whole, nor fitted.
    void spoil(const source& at, std::string_view population, std::string_view marker);

    // Rows were lost that may belong to any data set (a row of the wrong
    // width, a file that could not be read to its end): no data set is
    // checked as a whole.
    void lose_rows()
    {
        rows_lost_ = true;
    }

    // The data sets in the order first met, each checked as a whole with
    // check_data at its first row. A sample that is the none word at one
    // marker but has an allele at another of its population (see
    // infections.h) is first taken as not typed at that marker, with a
    // warning.
    std::vector<data_set> finish();

    // The names of the data sets, which outlive finish().
    const name_pool& names() const
    {
        return names_;
    }

    std::string where(const source& at) const;

    // Whether `allele` is the none word.
    bool is_none(std::string_view allele) const;

    // The samples seen with an allele, by population.
    const infected_samples& infections() const
    {
        return *infections_;
    }

private:
    struct entry;
    struct sample_state;
    struct sample_part;
    entry& find(const source& at, std::string_view population, std::string_view marker);
    void report(const source& at, std::string_view population, std::string_view marker,
                std::string_view message);
    // Warns of the names met before `id`'s in `names` that differ from it
    // only by case or surrounding white space; `kind` is "population",
    // "marker", "allele" or "sample", and `scope` ("marker \"m\": ") starts
    // each message.
    void warn_similar(const source& at, std::string_view kind, name_id id, similar_names& names,
                      std::string_view scope);
    // The same for an allele new to `set`'s marker.
    void warn_similar_allele(const source& at, const entry& set, name_id allele);
    // Takes samples that are the none word here but infected at another
    // marker as not typed here; returns how many there were.
    std::int64_t drop_contradicted_none(entry& set);
    void report_conflict(const source& at, entry& set, sample_state& state, std::string_view sample,
                         std::string_view allele);

    diagnostics& errors_;
    std::string none_word_;
    std::string none_folded_;
    std::unique_ptr<infected_samples> infections_;
    name_pool names_;
    std::vector<std::string> files_;
    struct index;
    std::unique_ptr<index> index_;
    bool rows_lost_ = false;
    sample_set_collector* collector_ = nullptr;
};

}  // namespace allele_mle::sheets
