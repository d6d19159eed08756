// The entry points R calls: the library's fit, its profiles and its cut-off,
// on counts handed over as doubles. The R functions have checked the data and
// name the offending row; what is checked here again is what the C++ needs
// to stay defined (whole, finite counts within 64 bits). Every exception
// becomes an R error in RcppExports.cpp, so none crosses into R.
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bias_correction.h"
#include "fit.h"
#include "glue_numbers.h"
#include "glue_threads.h"

namespace {

using allele_mle::estimate;
using allele_mle::sample_model;
using allele_mle_glue::or_na;
using allele_mle_glue::whole;

std::vector<std::int64_t> whole_counts(const Rcpp::NumericVector& counts, R_xlen_t from,
                                       R_xlen_t to)
{
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(to - from));
    for (R_xlen_t i = from; i < to; ++i) {
        out.push_back(whole(counts[i], "a count"));
    }
    return out;
}

sample_model model_of(bool complete)
{
    return complete ? sample_model::complete : sample_model::partial;
}

// Appends an estimate's value, lower and upper end to three columns.
struct columns {
    std::vector<double> value, lower, upper;

    void add(const estimate& e)
    {
        value.push_back(or_na(e.value));
        lower.push_back(or_na(e.lower));
        upper.push_back(or_na(e.upper));
    }
};

// Appends the bias-corrected lambda, psi and frequencies, in the rows' order.
void add_corrected(std::vector<double>& out, const allele_mle::corrected_estimates& corrected)
{
    out.push_back(or_na(corrected.lambda));
    out.push_back(or_na(corrected.psi));
    for (const std::optional<double>& p : corrected.frequencies) {
        out.push_back(or_na(p));
    }
}

}  // namespace

// One marker: the status and a (K + 2) x 4 matrix of estimate, lower, upper
// and bias-corrected estimate for lambda, psi and every frequency (NA where
// the fit gives none).
// [[Rcpp::export(.fit_one)]]
Rcpp::List fit_one(const Rcpp::NumericVector& counts, double n, bool complete, double level)
{
    const std::vector<std::int64_t> z = whole_counts(counts, 0, counts.size());
    const std::int64_t hosts = whole(n, "n");
    const sample_model model = model_of(complete);
    const allele_mle::fit_result result = allele_mle::fit(model, hosts, z, level);
    columns out;
    out.add(result.lambda);
    out.add(result.psi);
    for (const estimate& e : result.frequencies) {
        out.add(e);
    }
    std::vector<double> corrected;
    add_corrected(corrected, allele_mle::bias_corrected(model, hosts, z, result));
    const auto rows = static_cast<int>(out.value.size());
    Rcpp::NumericMatrix table(rows, 4);
    for (int i = 0; i < rows; ++i) {
        const auto at = static_cast<std::size_t>(i);
        table(i, 0) = out.value[at];
        table(i, 1) = out.lower[at];
        table(i, 2) = out.upper[at];
        table(i, 3) = corrected.at(at);
    }
    return Rcpp::List::create(
        Rcpp::Named("status") = std::string(allele_mle::name_of(result.status)),
        Rcpp::Named("table") = table);
}

namespace {

// One data set of fit_many, handed to the threads as plain C++ data.
struct fit_job {
    sample_model model = sample_model::complete;
    std::int64_t n = 0;
    std::vector<std::int64_t> counts;
    // Filled by the thread that fits it.
    allele_mle::fit_result result;
    allele_mle::corrected_estimates corrected;
    std::optional<std::string> failure;
};

// Fits every job on `threads` threads while R's thread waits for an
// interrupt. On one, no job is started any more, the threads end their
// current fit and are joined, and the interrupt is passed on to R.
void fit_jobs(std::vector<fit_job>& jobs, const unsigned threads, const double level,
              const bool with_corrected)
{
    allele_mle_glue::run_interruptibly([&](const std::stop_token& stop) {
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < jobs.size() && !stop.stop_requested(); i = next++) {
                fit_job& job = jobs[i];
                try {
                    job.result = allele_mle::fit(job.model, job.n, job.counts, level);
                    if (with_corrected) {
                        job.corrected =
                            allele_mle::bias_corrected(job.model, job.n, job.counts, job.result);
                    }
                } catch (const std::exception& failure) {
                    job.failure = failure.what();
                }
            }
        };
        std::vector<std::jthread> pool;
        const std::size_t running = std::min<std::size_t>(threads, jobs.size());
        for (std::size_t t = 1; t < running; ++t) {
            pool.emplace_back(work);
        }
        work();
    });
}

}  // namespace

// Many markers in one call: the counts of data set i are
// counts[starts[i] .. starts[i + 1]) (starts holds one entry more than the
// data sets). Returns each data set's status and the estimate, lower and
// upper columns of every output row, lambda, psi and the frequencies of one
// data set after another, and with_corrected, their bias-corrected
// estimates (else an empty column). A failure names the data set by its
// label. The data sets are fitted on `threads` threads (0: one per core);
// the results do not depend on it. Ctrl-C stops the fit within about 0.1 s
// of the data sets being fitted then.
// [[Rcpp::export(.fit_many)]]
Rcpp::List fit_many(const Rcpp::NumericVector& counts, Rcpp::NumericVector starts,
                    Rcpp::NumericVector n, Rcpp::LogicalVector complete,
                    Rcpp::CharacterVector labels, double level, bool with_corrected, int threads)
{
    const R_xlen_t sets = n.size();
    if (starts.size() != sets + 1 || complete.size() != sets || labels.size() != sets) {
        Rcpp::stop("the data sets' starts, n, models and labels do not match");
    }
    if (threads < 0) {
        Rcpp::stop("the number of threads cannot be negative");
    }
    std::vector<fit_job> jobs(static_cast<std::size_t>(sets));
    for (R_xlen_t i = 0; i < sets; ++i) {
        const auto from = static_cast<R_xlen_t>(starts[i]);
        const auto to = static_cast<R_xlen_t>(starts[i + 1]);
        if (from < 0 || to < from || to > counts.size()) {
            Rcpp::stop("the data sets' starts are out of order");
        }
        fit_job& job = jobs[static_cast<std::size_t>(i)];
        try {
            job.counts = whole_counts(counts, from, to);
            job.model = model_of(complete[i] == TRUE);
            job.n = whole(n[i], "n");
        } catch (const std::exception& failure) {
            Rcpp::stop(std::string(labels[i]) + ": " + failure.what());
        }
    }
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    fit_jobs(jobs, threads == 0 ? cores : static_cast<unsigned>(threads), level, with_corrected);

    Rcpp::CharacterVector status(sets);
    columns out;
    const auto rows = static_cast<std::size_t>(counts.size() + 2 * sets);
    out.value.reserve(rows);
    out.lower.reserve(rows);
    out.upper.reserve(rows);
    std::vector<double> corrected;
    if (with_corrected) {
        corrected.reserve(rows);
    }
    for (R_xlen_t i = 0; i < sets; ++i) {
        const fit_job& job = jobs[static_cast<std::size_t>(i)];
        if (job.failure) {
            Rcpp::stop(std::string(labels[i]) + ": " + *job.failure);
        }
        status[i] = std::string(allele_mle::name_of(job.result.status));
        out.add(job.result.lambda);
        out.add(job.result.psi);
        for (const estimate& e : job.result.frequencies) {
            out.add(e);
        }
        if (with_corrected) {
            add_corrected(corrected, job.corrected);
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("status") = status, Rcpp::Named("estimate") = Rcpp::wrap(out.value),
        Rcpp::Named("lower") = Rcpp::wrap(out.lower), Rcpp::Named("upper") = Rcpp::wrap(out.upper),
        Rcpp::Named("corrected") = Rcpp::wrap(corrected));
}

// How far the profile log-likelihood lies below its maximum at each value
// of Lambda (allele = 0) or of the frequency of allele `allele` (1-based).
// [[Rcpp::export(.profile_drop)]]
Rcpp::NumericVector profile_drop(const Rcpp::NumericVector& counts, double n, bool complete,
                                 int allele, Rcpp::NumericVector values)
{
    const std::vector<std::int64_t> z = whole_counts(counts, 0, counts.size());
    const std::int64_t hosts = whole(n, "n");
    const sample_model model = model_of(complete);
    if (const auto why = allele_mle::check_data(model, hosts, z)) {
        Rcpp::stop(*why);
    }
    if (allele < 0 || static_cast<std::size_t>(allele) > z.size()) {
        Rcpp::stop("no allele " + std::to_string(allele));
    }
    Rcpp::NumericVector drops(values.size());
    for (R_xlen_t i = 0; i < values.size(); ++i) {
        drops[i] = allele == 0
                       ? allele_mle::profile_drop_lambda(model, hosts, z, values[i])
                       : allele_mle::profile_drop_frequency(
                             model, hosts, z, static_cast<std::size_t>(allele - 1), values[i]);
    }
    return drops;
}

// Half the chi-squared(1) quantile at level (at 2 level - 1 when one-sided).
// [[Rcpp::export(.likelihood_cutoff)]]
double likelihood_cutoff(double level, bool one_sided)
{
    return allele_mle::likelihood_cutoff(level, one_sided);
}
