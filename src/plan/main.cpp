// allele-mle-plan: how many hosts a study needs. Simulates data sets of each
// size from the model, fits them exactly, and writes a table of how wide the
// intervals come out, how often they hold Lambda and how often the data are
// degenerate; or searches the smallest size whose intervals are narrow enough.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "information.h"
#include "plan_writer.h"
#include "progress.h"
#include "size_study.h"
#include "width_search.h"

using namespace allele_mle;
using namespace allele_mle::plan;

namespace {

int run(int argc, char** argv)
{
    options chosen;
    // A status means the program ends here, after help, version or a refused option.
    if (const auto status = parse_options(argc, argv, chosen)) {
        return *status;
    }
    const study& planned = chosen.planned;
    std::vector<size_summary> sizes;
    std::optional<std::int64_t> found;
    // With no --hosts the options hold a width target and the size is searched.
    const bool searched = chosen.sizes.empty();
    // An infinite variance for a partial sample means D is 0, a single allele above 0; this and
    // the next two refusals end a search before any simulation runs.
    if (searched && planned.model == sample_model::partial &&
        std::isinf(lambda_variance_per_host(planned.model, planned.lambda, planned.frequencies))) {
        std::cerr << "allele-mle-plan: with one allele of frequency above 0, every partial "
                     "sample is unidentifiable: no size gives the intervals\n";
        return EXIT_FAILED;
    }
    // The negated comparison refuses a NaN prediction as well as one above MAX_SIZE.
    if (searched && !(predicted_size(planned, chosen.targets) <= static_cast<double>(MAX_SIZE))) {
        std::cerr << "allele-mle-plan: the Fisher information predicts no size up to " << MAX_SIZE
                  << " hosts that gives intervals this narrow\n";
        return EXIT_FAILED;
    }
    // A chance is looked for only in a search; for --hosts every listed size is simulated whatever
    // its statuses.
    if (const auto chance = searched ? no_estimate_expected(planned) : std::nullopt) {
        std::cerr << "allele-mle-plan: no size up to " << MAX_SIZE
                  << " hosts gives the intervals: even there a data set gives an estimate "
                     "(status ok) with a chance of about "
                  << std::setprecision(1) << *chance << ", and less at every smaller size\n";
        return EXIT_FAILED;
    }
    {
        // The count of sizes is known only for --hosts; a search passes none. With --quiet the
        // line gets no stream, and isatty tells it whether standard error is a terminal.
        progress_line progress(
            planned.simulations,
            searched ? std::nullopt
                     : std::optional<std::int64_t>(static_cast<std::int64_t>(chosen.sizes.size())),
            chosen.quiet ? nullptr : stderr, isatty(STDERR_FILENO) == 1);
        // With --quiet the hook stays empty and progress is never updated.
        const progress_hook hook =
            chosen.quiet ? progress_hook()
                         : progress_hook([&](const std::int64_t done) { progress.update(done); });
        if (searched) {
            // The tried sizes are kept even when none meets the target, so the table is written in
            // either case.
            search_result result = search_size(
                planned, chosen.targets, [&](const std::int64_t n) { progress.start_size(n); },
                hook);
            sizes = std::move(result.tried);
            found = result.chosen;
        } else {
            for (const std::int64_t n : chosen.sizes) {
                progress.start_size(n);
                sizes.push_back(summarise_size(planned, n, hook));
            }
        }
    }
    const std::string text = write_plan(chosen.format, planned.model, sizes, found, chosen.digits,
                                        planned.width_quantile);
    // Both the write and the flush are checked, so a full disk or a closed pipe ends with
    // EXIT_FAILED rather than 0.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "allele-mle-plan: cannot write the results: " << std::strerror(errno) << '\n';
        return EXIT_FAILED;
    }
    // The table of tried sizes has already been written; only then is the failed search reported.
    if (searched && !found) {
        std::cerr << "allele-mle-plan: no size up to " << MAX_SIZE
                  << " hosts gives intervals this narrow\n";
        return EXIT_FAILED;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {  // out of memory, say
        std::cerr << "allele-mle-plan: " << failure.what() << '\n';
        return EXIT_FAILED;
    }
}
