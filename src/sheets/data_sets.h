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

namespace allele_mle::sheets {

// Where a row stands: an index into the file names, and its line.
struct source {
    std::uint32_t file = 0;
    std::int64_t line = 0;
};

// One marker in one population, ready to be fitted.
struct data_set {
    std::string population;
    std::string marker;
    sample_model model = sample_model::complete;
    std::int64_t n = 0;                // M or N
    std::vector<std::string> alleles;  // in the order first met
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
    // found, or the none word when nothing was found. (A row whose allele is
    // missing, not typed, counts nowhere and is not given here.)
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
    // check_data at its first row.
    std::vector<data_set> finish();

    std::string where(const source& at) const;

private:
    struct entry;
    struct sample_state;
    entry& find(const source& at, std::string_view population, std::string_view marker);
    void report(const source& at, std::string_view population, std::string_view marker,
                std::string_view message);
    // Warns of the names met before `name` that differ from it only by case
    // or surrounding white space; `kind` is "population", "marker" or
    // "allele" (of `set`'s marker).
    void warn_similar(const source& at, std::string_view kind, std::string_view name,
                      const entry* set);
    void report_conflict(const source& at, entry& set, sample_state& state, std::string_view sample,
                         std::string_view allele);

    diagnostics& errors_;
    std::string none_word_;
    std::vector<std::string> files_;
    struct index;
    std::unique_ptr<index> index_;
    bool rows_lost_ = false;
    sample_set_collector* collector_ = nullptr;
};

}  // namespace allele_mle::sheets
