/*
 * Groups the data sets by marker, keeping markers in the order first met, and for each marker with
 * two or more populations runs common_lambda on its populations through in_order. The work lambda
 * runs on any thread and only reads; take runs on this thread in marker order, so the writer and
 * the error report see one caller and rows come out the same whatever the thread count.
 */
#include "comparison.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common_lambda.h"
#include "comparison_writer.h"
#include "in_order.h"

namespace allele_mle::batch {

std::string compare_markers(const std::vector<sheets::data_set>& sets, const double level,
                            const tabular::output_format format,
                            const sheets::data_set_builder& names, sheets::diagnostics& errors,
                            const std::optional<int> digits, const unsigned threads)
{
    // The data sets of each marker, markers in the order first met. Every
    // data set is one population's, so they count the populations.
    std::vector<std::vector<const sheets::data_set*>> markers;
    std::unordered_map<sheets::name_id, std::size_t> index;
    for (const sheets::data_set& set : sets) {
        // try_emplace adds a marker only when first met: sets of markers A, B, A give markers [[A,
        // A], [B]] with A at index 0 and B at 1.
        const auto [at, added] = index.try_emplace(set.marker, markers.size());
        if (added) {
            markers.emplace_back();
        }
        // The groups hold pointers into `sets`, which must outlive this call.
        markers[at->second].push_back(&set);
    }
    // Each marker's test, on `threads` threads, taken in the markers' order.
    std::vector<const std::vector<const sheets::data_set*>*> compared;
    for (const std::vector<const sheets::data_set*>& marker : markers) {
        if (marker.size() >= 2) {
            compared.push_back(&marker);
        }
    }
    struct tested {
        std::optional<common_lambda_result> result;
        std::string failure;
    };
    const auto work = [&](const std::size_t i) {
        std::vector<population_counts> populations;
        for (const sheets::data_set* set : *compared[i]) {
            populations.push_back({set->model, set->n, set->counts});
        }
        tested done;
        // Exceptions are caught here because in_order requires that work not throw.
        try {
            done.result = common_lambda(populations, level);
        } catch (const std::exception& failure) {
            done.failure = failure.what();
        }
        return done;
    };
    comparison_writer out(format, digits);
    const auto take = [&](const std::size_t i, tested&& done) {
        const sheets::data_set& first = *compared[i]->front();
        if (done.result) {
            out.add(names.names()[first.marker], compared[i]->size(), *done.result);
        } else {
            // A failed marker is reported at the file and line of its first data set and gets no
            // row.
            errors.report(names.file_name(first.first.file), first.first.line,
                          sheets::describe("", names.names()[first.marker]) + ": " + done.failure);
        }
    };
    in_order<tested>(compared.size(), threads, work, take);
    return out.finish();
}

}  // namespace allele_mle::batch
