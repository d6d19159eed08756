// The entry points of the joint fit (src/joint): one population's samples,
// as .read_tables(joint = TRUE) gives them, fitted at every marker at once;
// each sample's number of infections; the check of the model; Lambda's
// profile. The fitted values travel back from R as they came (every double
// exact), so the per-sample table and the check start from the very fit
// that R holds, as the batch program's do.
//
// The population is fitted in the order of src/joint/name_order.h, markers
// and alleles by name, as the batch program fits it, so that no sum depends
// on the order of the rows and the numbers are the batch program's to the
// bit; the results go back to R in the order first met.
#include <Rcpp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "fit_check.h"
#include "glue_numbers.h"
#include "glue_threads.h"
#include "joint_fit.h"
#include "moi.h"
#include "name_order.h"

namespace {

namespace joint = allele_mle::joint;
using allele_mle::estimate;
using allele_mle::fit_status;
using allele_mle::sample_model;
using allele_mle_glue::or_na;

std::vector<std::string> strings_of(const Rcpp::CharacterVector& names)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (R_xlen_t i = 0; i < names.size(); ++i) {
        out.emplace_back(Rf_translateCharUTF8(STRING_ELT(names, i)));
    }
    return out;
}

// A population's data in the fit's order, and the way back.
using population = joint::named_data;

// From the list that .read_tables gives for one population.
population population_of(const Rcpp::List& given)
{
    const std::vector<std::string> markers = strings_of(given["markers"]);
    const Rcpp::List allele_names = given["alleles"];
    const Rcpp::CharacterVector samples = given["samples"];
    const Rcpp::IntegerVector sample = given["sample"];
    const Rcpp::IntegerVector marker = given["marker"];
    const Rcpp::IntegerVector allele = given["allele"];
    if (static_cast<std::size_t>(allele_names.size()) != markers.size() ||
        sample.size() != marker.size() || sample.size() != allele.size()) {
        Rcpp::stop("the population's markers, alleles and samples do not match");
    }
    std::vector<std::vector<std::string>> alleles;
    alleles.reserve(markers.size());
    for (R_xlen_t l = 0; l < allele_names.size(); ++l) {
        alleles.push_back(strings_of(allele_names[l]));
    }
    const auto n = static_cast<std::size_t>(samples.size());
    joint::sets_by_sample sets(
        n, std::vector<std::optional<std::vector<std::uint32_t>>>(markers.size()));
    for (R_xlen_t r = 0; r < sample.size(); ++r) {
        const int i = sample[r];
        const int l = marker[r];
        const int a = allele[r];
        if (i < 1 || static_cast<std::size_t>(i) > n || l < 1 ||
            static_cast<std::size_t>(l) > markers.size() || a < 0 ||
            static_cast<std::size_t>(a) > alleles[static_cast<std::size_t>(l - 1)].size()) {
            Rcpp::stop("a sample's allele is out of range");
        }
        auto& set = sets[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(l - 1)];
        if (!set) {
            set.emplace();
        }
        if (a > 0) {
            set->push_back(static_cast<std::uint32_t>(a - 1));
        }
    }
    population out = joint::in_name_order(
        Rcpp::as<bool>(given["complete"]) ? sample_model::complete : sample_model::partial, markers,
        alleles, sets);
    if (const auto why = joint::check_joint_data(out.data)) {
        Rcpp::stop(*why);
    }
    return out;
}

// The rows of the fit as R holds them: lambda, psi, then every marker's
// frequencies, markers and alleles in the order first met.
std::size_t rows_of(const population& p)
{
    std::size_t rows = 2;
    for (const auto& at : p.allele_at) {
        rows += at.size();
    }
    return rows;
}

fit_status status_named(const std::string& name)
{
    for (const fit_status status : {fit_status::ok, fit_status::lambda_zero,
                                    fit_status::lambda_infinite, fit_status::unidentifiable}) {
        if (allele_mle::name_of(status) == name) {
            return status;
        }
    }
    Rcpp::stop("no status \"" + name + "\"");
}

std::optional<double> or_nothing(double value)
{
    if (R_IsNA(value)) {
        return std::nullopt;
    }
    return value;
}

// The fit R holds (status, its table of estimate, lower and upper, its
// log-likelihood) back as the library's result.
joint::joint_result result_of(const population& p, const Rcpp::List& fitted)
{
    const Rcpp::NumericMatrix table = fitted["table"];
    if (static_cast<std::size_t>(table.nrow()) != rows_of(p) || table.ncol() < 3) {
        Rcpp::stop("the fit does not match its data");
    }
    const auto row = [&](std::size_t r) {
        const auto i = static_cast<int>(r);
        estimate e;
        e.value = or_nothing(table(i, 0));
        e.lower = or_nothing(table(i, 1));
        e.upper = or_nothing(table(i, 2));
        return e;
    };
    joint::joint_result out;
    out.status = status_named(Rcpp::as<std::string>(fitted["status"]));
    out.log_likelihood = Rcpp::as<double>(fitted["loglik"]);
    out.lambda = row(0);
    out.psi = row(1);
    out.frequencies.resize(p.allele_at.size());
    std::size_t r = 2;
    for (std::size_t l = 0; l < p.allele_at.size(); ++l) {
        auto& frequencies = out.frequencies[p.marker_at[l]];
        frequencies.resize(p.allele_at[l].size());
        for (std::size_t a = 0; a < p.allele_at[l].size(); ++a) {
            frequencies[p.allele_at[l][a]] = row(r++);
        }
    }
    return out;
}

}  // namespace

// One population's joint fit at the level: its status, a matrix of
// estimate, lower and upper (NA where the fit gives none) for lambda, psi
// and every marker's frequencies in the order first met, and the largest
// log-likelihood the data reach. The interval ends are searched for on
// `threads` threads (0: one per core); the result does not depend on them.
// Ctrl-C stops the fit within a profile point.
// [[Rcpp::export(.joint_fit)]]
Rcpp::List joint_fit(const Rcpp::List& data, double level, int threads)
{
    const population p = population_of(data);
    if (threads < 0) {
        Rcpp::stop("the number of threads cannot be negative");
    }
    joint::joint_result fitted;
    allele_mle_glue::run_interruptibly([&](const std::stop_token& stop) {
        fitted = joint::fit_joint(p.data, level, true,
                                  joint::on_threads(static_cast<unsigned>(threads), stop));
    });
    Rcpp::NumericMatrix table(static_cast<int>(rows_of(p)), 3);
    int r = 0;
    const auto add = [&](const estimate& e) {
        table(r, 0) = or_na(e.value);
        table(r, 1) = or_na(e.lower);
        table(r, 2) = or_na(e.upper);
        ++r;
    };
    add(fitted.lambda);
    add(fitted.psi);
    for (std::size_t l = 0; l < p.allele_at.size(); ++l) {
        const auto& estimates = fitted.frequencies[p.marker_at[l]];
        for (std::size_t a = 0; a < p.allele_at[l].size(); ++a) {
            add(estimates[p.allele_at[l][a]]);
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("status") = std::string(allele_mle::name_of(fitted.status)),
        Rcpp::Named("table") = table, Rcpp::Named("loglik") = fitted.log_likelihood);
}

// Each sample's number of infections at the fit R holds: the columns of the
// batch program's per-sample table after population and sample, and, with
// `posterior`, each sample's P(m | data) for m = 0, 1, ...
// [[Rcpp::export(.joint_moi)]]
Rcpp::List joint_moi(const Rcpp::List& data, const Rcpp::List& fitted, double level, bool posterior)
{
    const population p = population_of(data);
    const std::vector<joint::moi_summary> moi =
        joint::moi_per_sample(p.data, result_of(p, fitted), level, posterior);
    const auto n = static_cast<R_xlen_t>(moi.size());
    Rcpp::NumericVector markers(n), alleles_max(n), mean(n), mode(n), lower(n), upper(n),
        p_single(n);
    Rcpp::List posteriors(posterior ? n : 0);
    for (R_xlen_t i = 0; i < n; ++i) {
        const joint::moi_summary& s = moi[static_cast<std::size_t>(i)];
        markers[i] = static_cast<double>(s.markers);
        alleles_max[i] = static_cast<double>(s.alleles_max);
        mean[i] = or_na(s.mean);
        mode[i] = or_na(s.mode);
        lower[i] = or_na(s.lower);
        upper[i] = or_na(s.upper);
        p_single[i] = or_na(s.p_single);
        if (posterior) {
            posteriors[i] = Rcpp::wrap(s.posterior);
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("markers") = markers, Rcpp::Named("alleles_max") = alleles_max,
        Rcpp::Named("moi_mean") = mean, Rcpp::Named("moi_mode") = mode,
        Rcpp::Named("moi_lower") = lower, Rcpp::Named("moi_upper") = upper,
        Rcpp::Named("p_single") = p_single, Rcpp::Named("posterior") = posteriors);
}

// The check of the model at the fit R holds: per marker (in the order first
// met) and category of alleles found, the marker's position, the
// category's label, the observed and expected numbers of samples (NA
// without a statistic), and the population's statistic and p-value. The
// bootstrap runs on `threads` threads (0: one per core); its result does not
// depend on them. Ctrl-C stops it within a simulation's fit.
// [[Rcpp::export(.joint_check)]]
Rcpp::List joint_check(const Rcpp::List& data, const Rcpp::List& fitted, double simulations,
                       double seed, int threads)
{
    const population p = population_of(data);
    if (threads < 0) {
        Rcpp::stop("the number of threads cannot be negative");
    }
    const auto draws =
        static_cast<std::size_t>(allele_mle_glue::whole(simulations, "'simulations'"));
    const auto stream = static_cast<std::uint64_t>(allele_mle_glue::whole(seed, "'seed'"));
    const joint::joint_result held = result_of(p, fitted);
    joint::fit_check_result result;
    allele_mle_glue::run_interruptibly([&](const std::stop_token& stop) {
        result = joint::check_fit(p.data, held, draws, stream,
                                  joint::on_threads(static_cast<unsigned>(threads), stop));
    });
    std::vector<int> marker;
    std::vector<std::string> label;
    std::vector<double> observed;
    std::vector<double> expected;
    for (std::size_t l = 0; l < p.marker_at.size(); ++l) {
        for (const joint::check_category& category : result.categories) {
            if (category.marker != p.marker_at[l]) {
                continue;
            }
            marker.push_back(static_cast<int>(l) + 1);
            label.push_back(joint::label_of(category));
            observed.push_back(category.observed);
            expected.push_back(result.statistic ? category.expected : NA_REAL);
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("marker") = Rcpp::wrap(marker),
        Rcpp::Named("alleles_found") = Rcpp::wrap(label),
        Rcpp::Named("observed") = Rcpp::wrap(observed),
        Rcpp::Named("expected") = Rcpp::wrap(expected),
        Rcpp::Named("statistic") = or_na(result.statistic),
        Rcpp::Named("p_value") = or_na(result.p_value),
        Rcpp::Named("simulations_used") = static_cast<double>(result.simulations_used));
}

// How far the profile log-likelihood of Lambda lies below the largest the
// data reach, at each value.
// [[Rcpp::export(.joint_profile_drop)]]
Rcpp::NumericVector joint_profile_drop(const Rcpp::List& data, const Rcpp::NumericVector& values)
{
    const population p = population_of(data);
    Rcpp::NumericVector drops(values.size());
    for (R_xlen_t i = 0; i < values.size(); ++i) {
        drops[i] = joint::joint_profile_drop_lambda(p.data, values[i]);
        if (i % 16 == 15) {
            Rcpp::checkUserInterrupt();
        }
    }
    return drops;
}
