#include "comparison.h"

#include <cstddef>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "common_lambda.h"
#include "comparison_writer.h"

namespace allele_mle::batch {

std::string compare_markers(const std::vector<sheets::data_set>& sets, const double level,
                            const tabular::output_format format,
                            const sheets::data_set_builder& names, sheets::diagnostics& errors,
                            const std::optional<int> digits)
{
    // The data sets of each marker, markers in the order first met. Every
    // data set is one population's, so they count the populations.
    std::vector<std::vector<const sheets::data_set*>> markers;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const sheets::data_set& set : sets) {
        const auto [at, added] = index.try_emplace(set.marker, markers.size());
        if (added) {
            markers.emplace_back();
        }
        markers[at->second].push_back(&set);
    }
    comparison_writer out(format, digits);
    std::vector<population_counts> populations;
    for (const std::vector<const sheets::data_set*>& marker : markers) {
        if (marker.size() < 2) {
            continue;
        }
        populations.clear();
        for (const sheets::data_set* set : marker) {
            populations.push_back({set->model, set->n, set->counts});
        }
        const sheets::data_set& first = *marker.front();
        try {
            out.add(first.marker, marker.size(), common_lambda(populations, level));
        } catch (const std::exception& failure) {
            errors.report(names.file_name(first.first.file), first.first.line,
                          sheets::describe("", first.marker) + ": " + failure.what());
        }
    }
    return out.finish();
}

}  // namespace allele_mle::batch
