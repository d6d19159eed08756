// The entry point R calls for the comparison of Lambda across populations:
// the library's common Lambda for every marker typed in two or more
// populations, on data sets the R functions have gathered and checked. Every
// exception becomes an R error in RcppExports.cpp, so none crosses into R.
#include <Rcpp.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "common_lambda.h"
#include "fit.h"
#include "glue_numbers.h"

namespace {

using allele_mle::population_counts;
using allele_mle::sample_model;
using allele_mle_glue::or_na;
using allele_mle_glue::whole;

// An index into a vector of `size` entries, from an R double.
std::size_t index_of(double value, R_xlen_t size, const char* what)
{
    if (!(value >= 0.0 && value < static_cast<double>(size)) || value != std::floor(value)) {
        Rcpp::stop(std::string("the ") + what + " are out of range");
    }
    return static_cast<std::size_t>(value);
}

}  // namespace

// The common Lambda of every marker. The counts of data set i are
// counts[starts[i] .. starts[i + 1]) (starts holds one entry more than the
// data sets), with n[i] and complete[i]. Marker g compares the data sets
// members[groups[g] .. groups[g + 1]) (0-based data set numbers, in the order
// the populations were met); labels[g] names it in a failure. Returns one
// entry per marker in each of lambda, lower, upper, statistic, df, p_value
// (NA where there is none) and status.
// [[Rcpp::export(.compare_many)]]
Rcpp::List compare_many(const Rcpp::NumericVector& counts, const Rcpp::NumericVector& starts,
                        const Rcpp::NumericVector& n, const Rcpp::LogicalVector& complete,
                        const Rcpp::NumericVector& members, const Rcpp::NumericVector& groups,
                        const Rcpp::CharacterVector& labels, double level)
{
    const R_xlen_t sets = n.size();
    if (starts.size() != sets + 1 || complete.size() != sets || groups.size() < 1 ||
        labels.size() != groups.size() - 1) {
        Rcpp::stop("the data sets' starts, n, models and markers do not match");
    }
    // Every data set's counts as whole numbers, once.
    std::vector<std::int64_t> z;
    z.reserve(static_cast<std::size_t>(counts.size()));
    for (R_xlen_t i = 0; i < counts.size(); ++i) {
        z.push_back(whole(counts[i], "a count"));
    }
    std::vector<std::size_t> from(static_cast<std::size_t>(sets) + 1);
    for (R_xlen_t i = 0; i <= sets; ++i) {
        from[static_cast<std::size_t>(i)] = index_of(starts[i], counts.size() + 1, "starts");
        if (i > 0 && from[static_cast<std::size_t>(i)] < from[static_cast<std::size_t>(i - 1)]) {
            Rcpp::stop("the data sets' starts are out of order");
        }
    }
    const R_xlen_t markers = labels.size();
    std::vector<double> lambda, lower, upper, statistic, df, p_value;
    Rcpp::CharacterVector status(markers);
    std::vector<population_counts> populations;
    for (R_xlen_t g = 0; g < markers; ++g) {
        const std::size_t first = index_of(groups[g], members.size() + 1, "groups");
        const std::size_t last = index_of(groups[g + 1], members.size() + 1, "groups");
        if (last < first) {
            Rcpp::stop("the groups are out of order");
        }
        populations.clear();
        for (std::size_t m = first; m < last; ++m) {
            const std::size_t set = index_of(members[static_cast<R_xlen_t>(m)], sets, "members");
            const std::span<const std::int64_t> set_counts(z.data() + from[set],
                                                           from[set + 1] - from[set]);
            const sample_model model = complete[static_cast<R_xlen_t>(set)] == TRUE
                                           ? sample_model::complete
                                           : sample_model::partial;
            populations.push_back({model, whole(n[static_cast<R_xlen_t>(set)], "n"), set_counts});
        }
        try {
            const allele_mle::common_lambda_result result =
                allele_mle::common_lambda(populations, level);
            lambda.push_back(or_na(result.lambda.value));
            lower.push_back(or_na(result.lambda.lower));
            upper.push_back(or_na(result.lambda.upper));
            statistic.push_back(result.statistic);
            df.push_back(static_cast<double>(result.df));
            p_value.push_back(or_na(result.p_value));
            status[g] = std::string(allele_mle::name_of(result.status));
        } catch (const std::exception& failure) {
            Rcpp::stop(std::string(labels[g]) + ": " + failure.what());
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("lambda") = Rcpp::wrap(lambda), Rcpp::Named("lower") = Rcpp::wrap(lower),
        Rcpp::Named("upper") = Rcpp::wrap(upper), Rcpp::Named("statistic") = Rcpp::wrap(statistic),
        Rcpp::Named("df") = Rcpp::wrap(df), Rcpp::Named("p_value") = Rcpp::wrap(p_value),
        Rcpp::Named("status") = status);
}
