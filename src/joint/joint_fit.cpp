#include "joint_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "in_parallel.h"
#include "joint_groups.h"
#include "joint_optimizer.h"

namespace allele_mle::joint {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Beyond this Lambda the searches stop: the sums over m would need more
// terms than MAX_INFECTIONS allows.
constexpr double LAMBDA_CAP = 600.0;
// Where every marker has an allele found in every sample, an optimum above
// this Lambda is taken for one at infinity: a Lambda of 64 infections per
// host is beyond any survey's.
constexpr double UNIVERSAL_CAP = 64.0;
constexpr int UNIVERSAL_ROUNDS = 300;
constexpr double ESTIMATE_TOLERANCE = 1e-14;
constexpr double PROFILE_TOLERANCE = 1e-10;

double xlogx_ratio(double z, double n)
{
    return z <= 0.0 ? 0.0 : z * std::log(z / n);
}

// What the data are, before any likelihood is worked out.
struct data_facts {
    bool unidentifiable = false;
    bool zero = false;                     // the lambda_zero data
    bool universal = false;                // every marker has an allele in every sample typed there
    double limit_at_infinity = -infinity;  // the log-likelihood's limit, when universal
    double limit_at_zero = 0.0;            // a partial sample's, when zero
    std::vector<marker_counts> counts;
};

data_facts facts_of(const joint_data& data, const grouped_data& groups)
{
    data_facts facts;
    const std::size_t markers = data.alleles.size();
    facts.counts.reserve(markers);
    bool one_allele_everywhere = true;
    bool universal = groups.uninfected == 0.0;
    double limit = 0.0;
    double multinomial = 0.0;
    for (std::size_t l = 0; l < markers; ++l) {
        facts.counts.push_back(counts_of(data, l));
        const marker_counts& c = facts.counts.back();
        const auto n = static_cast<double>(c.n);
        int seen = 0;
        bool everywhere = false;
        for (const std::int64_t z : c.counts) {
            seen += z > 0 ? 1 : 0;
            everywhere = everywhere || z == c.n;
            const auto zd = static_cast<double>(z);
            limit += xlogx_ratio(zd, n) + xlogx_ratio(n - zd, n);
            multinomial += xlogx_ratio(zd, n);
        }
        one_allele_everywhere = one_allele_everywhere && seen == 1;
        universal = universal && everywhere;
    }
    bool singles = true;
    for (const auto& pattern : groups.patterns) {
        singles = singles && pattern.largest == 1;
    }
    if (groups.partial) {
        facts.unidentifiable = one_allele_everywhere;
        facts.zero = !facts.unidentifiable && singles;
        facts.limit_at_zero = multinomial;
    } else {
        facts.zero = groups.patterns.empty();
    }
    facts.universal = universal && !facts.unidentifiable;
    facts.limit_at_infinity = limit;
    return facts;
}

// A start: the largest finite Lambda of the markers fitted alone, and each
// marker's share of the samples that show each allele.
parameters start_of(const joint_data& data, const data_facts& facts)
{
    parameters start;
    start.lambda = 0.0;
    for (const marker_counts& c : facts.counts) {
        try {
            const fit_result alone = fit_estimates(data.model, c.n, c.counts);
            if (alone.status == fit_status::ok) {
                start.lambda = std::max(start.lambda, *alone.lambda.value);
            }
        } catch (const std::exception&) {
            // a marker that cannot be fitted alone gives no start
        }
        std::vector<double> p(c.counts.size());
        double total = 0.0;
        for (std::size_t j = 0; j < p.size(); ++j) {
            p[j] = static_cast<double>(c.counts[j]);
            total += p[j];
        }
        for (double& value : p) {
            value = total > 0.0 ? value / total : 1.0 / static_cast<double>(p.size());
        }
        start.p.push_back(std::move(p));
    }
    if (!(start.lambda > 0.0) || start.lambda > 50.0) {
        start.lambda = 1.0;
    }
    return start;
}

// The fit's state: the data, their facts, the optimum, and the searches.
class joint_fitter {
public:
    // The curvature for the profiles is worked out on run.threads threads.
    explicit joint_fitter(const joint_data& data, run_options run = {})
        : data_(data),
          groups_(group(data)),
          facts_(facts_of(data, groups_)),
          optimizer_(groups_),
          run_(std::move(run))
    {
        optimizer_.set_stop(run_.stop);
    }

    // A fitter for another thread's profiles: the same data, estimates and
    // curvature as `estimated`, so that each profile it follows is the
    // very one `estimated` would follow.
    explicit joint_fitter(const joint_fitter& estimated)
        : data_(estimated.data_),
          groups_(estimated.groups_),
          facts_(estimated.facts_),
          optimizer_(groups_),
          optimum_(estimated.optimum_),
          best_(estimated.best_),
          run_(on_threads(1, estimated.run_.stop)),
          interior_(estimated.interior_),
          newton_tried_(estimated.newton_tried_)
    {
        optimizer_.set_stop(run_.stop);
        optimizer_.adopt_newton(estimated.optimizer_);
    }

    const data_facts& facts() const
    {
        return facts_;
    }

    // The estimates; the best log-likelihood in best_.
    joint_result estimates()
    {
        joint_result result;
        result.frequencies.resize(data_.alleles.size());
        for (std::size_t l = 0; l < data_.alleles.size(); ++l) {
            result.frequencies[l].resize(data_.alleles[l]);
        }
        if (facts_.unidentifiable) {
            result.status = fit_status::unidentifiable;
            for (std::size_t l = 0; l < data_.alleles.size(); ++l) {
                for (std::size_t j = 0; j < data_.alleles[l]; ++j) {
                    result.frequencies[l][j].value = facts_.counts[l].counts[j] > 0 ? 1.0 : 0.0;
                }
            }
            best_ = 0.0;
        } else if (facts_.zero) {
            result.status = fit_status::lambda_zero;
            result.lambda.value = 0.0;
            result.psi.value = 1.0;
            if (groups_.partial) {
                for (std::size_t l = 0; l < data_.alleles.size(); ++l) {
                    const marker_counts& c = facts_.counts[l];
                    for (std::size_t j = 0; j < c.counts.size(); ++j) {
                        result.frequencies[l][j].value =
                            static_cast<double>(c.counts[j]) / static_cast<double>(c.n);
                    }
                }
            }
            best_ = groups_.partial ? facts_.limit_at_zero : 0.0;
        } else {
            // Where Lambda may be infinite, the climb stops at UNIVERSAL_CAP
            // or after UNIVERSAL_ROUNDS: a point found above the limit at
            // infinity makes the optimum interior, and none, infinite.
            const double cap = facts_.universal ? UNIVERSAL_CAP : LAMBDA_CAP;
            const maximum found = optimizer_.maximize(start_of(data_, facts_), false, std::nullopt,
                                                      ESTIMATE_TOLERANCE, cap,
                                                      facts_.universal ? UNIVERSAL_ROUNDS : 20000);
            const bool beyond = found.at.lambda > cap;
            if (beyond && !facts_.universal) {
                throw std::domain_error("the joint fit's Lambda runs beyond " +
                                        std::to_string(LAMBDA_CAP) +
                                        ", more infections per host than the sums over m can take");
            }
            if (facts_.universal && (beyond || found.log_likelihood <= facts_.limit_at_infinity)) {
                result.status = fit_status::lambda_infinite;
                result.lambda.value = infinity;
                result.psi.value = infinity;
                best_ = facts_.limit_at_infinity;
            } else {
                optimum_ = found.at;
                interior_ = true;
                best_ = found.log_likelihood;
                result.lambda.value = found.at.lambda;
                result.psi.value = psi_of_lambda(found.at.lambda);
                for (std::size_t l = 0; l < data_.alleles.size(); ++l) {
                    for (std::size_t j = 0; j < data_.alleles[l]; ++j) {
                        result.frequencies[l][j].value = found.at.p[l][j];
                    }
                }
            }
        }
        result.log_likelihood = best_;
        return result;
    }

    // The profile log-likelihood of Lambda, from the last point's
    // frequencies; `loose` is how far below it the value may lie.
    double lambda_profile(const double lambda, const double loose = 0.0)
    {
        prepare_newton();
        const maximum found = optimizer_.maximize_profile(last_, true, lambda, std::nullopt,
                                                          PROFILE_TOLERANCE, LAMBDA_CAP, loose);
        last_ = found.at;
        last_slope_ = found.slope;
        return found.log_likelihood;
    }

    double frequency_profile(const std::size_t l, const std::size_t j, const double pi,
                             const double loose = 0.0)
    {
        if (facts_.zero) {  // Lambda stays at 0: the multinomial
            const marker_counts& c = facts_.counts[l];
            const auto z = static_cast<double>(c.counts[j]);
            const auto n = static_cast<double>(c.n);
            const double others = n - z;
            last_slope_ = z / pi - others / (1.0 - pi);
            return best_ - (xlogx_ratio(z, n) + xlogx_ratio(others, n)) +
                   (z > 0.0 ? z * std::log(pi) : 0.0) +
                   (others > 0.0 ? others * std::log(1.0 - pi) : 0.0);
        }
        prepare_newton();
        const maximum found = optimizer_.maximize_profile(
            last_, false, 0.0, held_frequency{l, j, pi}, PROFILE_TOLERANCE, LAMBDA_CAP, loose);
        last_ = found.at;
        last_slope_ = found.slope;
        return found.log_likelihood;
    }

    void restart_at_optimum()
    {
        last_ = optimum_;
        optimizer_.restart_newton();
    }
    void restart_at(parameters at)
    {
        last_ = std::move(at);
        optimizer_.restart_newton();
    }

    // The standard errors from the curvature at an interior optimum, where
    // it could be had.
    std::optional<double> standard_error_lambda()
    {
        prepare_newton();
        return optimizer_.standard_error_lambda();
    }
    std::optional<double> standard_error_frequency(std::size_t l, std::size_t j)
    {
        prepare_newton();
        return optimizer_.standard_error_frequency(l, j);
    }
    // The slope of the last profile point: d log-likelihood / d (the held
    // value), NaN where it is not known.
    double last_lambda() const
    {
        return last_.lambda;
    }
    double last_slope() const
    {
        return last_slope_;
    }
    double best() const
    {
        return best_;
    }
    const parameters& optimum() const
    {
        return optimum_;
    }
    parameters start() const
    {
        return start_of(data_, facts_);
    }

private:
    // The profiles' Newton steps, prepared once at an interior optimum.
    void prepare_newton()
    {
        if (!newton_tried_ && interior_) {
            newton_tried_ = true;
            optimizer_.prepare_newton(optimum_, run_);
        }
    }

    const joint_data& data_;
    grouped_data groups_;
    data_facts facts_;
    joint_optimizer optimizer_;
    parameters optimum_;
    parameters last_;
    double best_ = 0.0;
    double last_slope_ = std::numeric_limits<double>::quiet_NaN();
    run_options run_;
    bool interior_ = false;
    bool newton_tried_ = false;
};

// Where drop(x) reaches the cut-off on the side of x_hat toward `bound`
// (drop(x_hat) = 0; the bound itself is never evaluated), or nothing if the
// drop stays below the cut-off all the way. Near an optimum the profile
// drop is close to a quadratic, so s(x) = sqrt(2 drop(x)) is close to a
// straight line through x_hat: the search is the secant method on
// s(x) - sqrt(2 cutoff), from x_hat and a first step `first`, kept inside
// the bracket once the end is bracketed (bisection where a secant step
// would leave it) and going at most halfway to the bound while it is not.
// Where the profile's slope at the last point is known (`slope`, d drop / d
// x, NaN where not), the step is Newton's on s(x) instead: s' = drop' / s.
// It stops where s is within 1e-11 of its target, relative, or
// within what rounding leaves of a log-likelihood of size `size`: its sum
// over the samples carries about 1e-15 of it, and no search finds the end
// closer than that.
template <typename F, typename S>
std::optional<double> find_end(F drop, S slope, const double x_hat, const double bound,
                               const double cutoff, const double first, const double size)
{
    const double target = std::sqrt(2.0 * cutoff);
    const double close = std::max(1e-11 * target, 1e-15 * std::abs(size) / target);
    // Far from the end the drop need not be exact: Newton's step on s
    // squares the error, and an error of the drop well below that square
    // changes nothing. So each point's maximisation may stop within
    // 1e-4 g^2 of the profile (at most 1e-6), g the last point's.
    double loose = 1e-6;
    auto g = [&](double x) {
        const double value = std::sqrt(2.0 * std::max(drop(x, loose), 0.0)) - target;
        loose = std::min(1e-6, 1e-4 * value * value);
        return value;
    };
    const auto between = [](double x, double a, double b) {
        return (x > a && x < b) || (x > b && x < a);
    };
    double inside = x_hat;
    std::optional<double> outside;
    double x_prev = x_hat;
    double g_prev = -target;
    double x =
        x_hat + (bound > x_hat ? 1.0 : -1.0) * std::min(first, std::abs(bound - x_hat) / 2.0);
    for (int step = 0; step < 400; ++step) {
        const double gx = g(x);
        if (std::abs(gx) <= close) {
            return x;
        }
        (gx < 0.0 ? inside : outside.emplace()) = x;
        if (outside &&
            std::abs(*outside - inside) <= 2e-16 * std::max(std::abs(inside), std::abs(*outside))) {
            return inside + (*outside - inside) / 2.0;
        }
        const double root = gx + target;
        const double rise = root > 1e-8 ? slope() / root : std::numeric_limits<double>::quiet_NaN();
        double next = std::isfinite(rise) && rise != 0.0 ? x - gx / rise
                                                         : x - gx * (x - x_prev) / (gx - g_prev);
        if (next == x && x != x_hat) {
            return x;  // the step no longer moves: x is the end to rounding
        }
        x_prev = x;
        g_prev = gx;
        if (outside) {
            if (!between(next, inside, *outside)) {
                next = inside + (*outside - inside) / 2.0;
            }
        } else {
            const double halfway = inside + (bound - inside) / 2.0;
            if (!std::isfinite(next) || !between(next, inside, bound) ||
                std::abs(next - inside) > std::abs(halfway - inside)) {
                next = halfway;
            }
            if (next == inside || std::abs(bound - inside) <= 1e-15 * std::abs(bound)) {
                return std::nullopt;  // the drop stays below the cut-off to the bound
            }
        }
        x = next;
    }
    return outside ? std::optional<double>(inside + (*outside - inside) / 2.0) : std::nullopt;
}

// The distance from the estimate to an end under the quadratic
// approximation, sqrt(2 cutoff) standard errors, over `scale`.
std::optional<double> wald_step(const std::optional<double> standard_error, const double scale,
                                const double cutoff)
{
    if (!standard_error || !(*standard_error > 0.0)) {
        return std::nullopt;
    }
    return std::sqrt(2.0 * cutoff) * *standard_error / scale;
}

void set_lambda_interval(joint_result& result, double lower, double upper)
{
    result.lambda.lower = lower;
    result.lambda.upper = upper;
    result.psi.lower = psi_of_lambda(lower);
    result.psi.upper = psi_of_lambda(upper);
}

// One marker's fit as the joint result, with the largest log-likelihood the
// data reach, as estimates() gives it for several markers. A complete sample
// reaches the binomials' own optimum, each allele present with chance z / n,
// whatever Lambda; so does a partial sample whose Lambda is infinite.
joint_result from_single(const sample_model model, const fit_result& single,
                         const data_facts& facts)
{
    joint_result out;
    out.status = single.status;
    out.lambda = single.lambda;
    out.psi = single.psi;
    out.frequencies = {single.frequencies};
    switch (single.status) {
    case fit_status::unidentifiable:
        out.log_likelihood = 0.0;
        break;
    case fit_status::lambda_zero:
        out.log_likelihood = model == sample_model::partial ? facts.limit_at_zero : 0.0;
        break;
    case fit_status::lambda_infinite:
        out.log_likelihood = facts.limit_at_infinity;
        break;
    case fit_status::ok:
        if (model == sample_model::complete) {
            out.log_likelihood = facts.limit_at_infinity;
        } else {
            // sum_j z_j ln(1 - e^-theta_j) - (N - z_j) theta_j, less
            // N ln(1 - e^-Lambda), at theta_j = Lambda p_j.
            const marker_counts& c = facts.counts[0];
            const double lambda = *single.lambda.value;
            const auto n = static_cast<double>(c.n);
            double sum = -n * std::log(-std::expm1(-lambda));
            for (std::size_t j = 0; j < c.counts.size(); ++j) {
                const auto z = static_cast<double>(c.counts[j]);
                const double theta = lambda * *single.frequencies[j].value;
                sum += (z > 0.0 ? z * std::log(-std::expm1(-theta)) : 0.0) - (n - z) * theta;
            }
            out.log_likelihood = sum;
        }
        break;
    }
    return out;
}

void check(const joint_data& data)
{
    if (auto why = check_joint_data(data)) {
        throw std::invalid_argument(*why);
    }
}

}  // namespace

joint_result fit_joint_estimates(const joint_data& data, const std::stop_token& stop)
{
    check(data);
    joint_fitter fitting(data, on_threads(1, stop));
    if (data.alleles.size() == 1) {
        const marker_counts& c = fitting.facts().counts[0];
        return from_single(data.model, fit_estimates(data.model, c.n, c.counts), fitting.facts());
    }
    return fitting.estimates();
}

joint_result fit_joint(const joint_data& data, const double level, const bool frequency_intervals,
                       const run_options& run)
{
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the confidence level must lie between 0 and 1");
    }
    check(data);
    joint_fitter fitting(data, run);
    if (data.alleles.size() == 1) {
        // The single-marker model: its fit, with its closed forms.
        const marker_counts& c = fitting.facts().counts[0];
        return from_single(data.model, fit(data.model, c.n, c.counts, level), fitting.facts());
    }
    joint_result result = fitting.estimates();
    const double two_sided = likelihood_cutoff(level, false);
    const double one_sided = likelihood_cutoff(level, true);
    const double best = fitting.best();
    auto lambda_drop = [&](double lambda, double loose) {
        return best - fitting.lambda_profile(lambda, loose);
    };

    // Lambda's ends are searched for in ln Lambda.
    const double low_bound = std::log(1e-300);
    const double high_bound = std::log(LAMBDA_CAP);
    auto log_lambda_drop = [&](double x, double loose = 0.0) {
        return lambda_drop(std::exp(x), loose);
    };
    // d drop / d ln Lambda at the last point
    auto log_lambda_slope = [&] { return -fitting.last_lambda() * fitting.last_slope(); };
    switch (result.status) {
    case fit_status::unidentifiable:
        set_lambda_interval(result, 0.0, infinity);
        return result;
    case fit_status::lambda_infinite: {
        // The drop falls toward 0 as Lambda grows: the end nearest infinity,
        // searched down from the cap.
        // The drop falls toward 0 as Lambda grows: from Lambda = 1, up
        // (doubling) or down to where it crosses the cut-off.
        fitting.restart_at(fitting.start());
        double inside = 0.0;
        double outside = low_bound;
        while (log_lambda_drop(inside) >= one_sided) {
            outside = inside;
            inside += std::log(2.0);
            if (inside > high_bound) {
                break;
            }
        }
        double end = 0.0;
        if (inside > high_bound) {
            end = LAMBDA_CAP;
        } else {
            const auto found = find_end(log_lambda_drop, log_lambda_slope, inside, outside,
                                        one_sided, std::min(1.0, (inside - outside) / 2.0), best);
            end = found ? std::exp(*found) : 0.0;
        }
        set_lambda_interval(result, end, infinity);
        return result;
    }
    case fit_status::lambda_zero: {
        if (data.model == sample_model::complete) {
            set_lambda_interval(result, 0.0, one_sided / static_cast<double>(data.samples.size()));
            return result;
        }
        fitting.restart_at(fitting.start());
        // The drop rises from 0 at Lambda = 0; from a Lambda small enough
        // that it is still below the cut-off.
        double from = -10.0;
        while (from > low_bound && log_lambda_drop(from) >= one_sided) {
            from -= 10.0;
        }
        const auto upper =
            find_end(log_lambda_drop, log_lambda_slope, from, high_bound, one_sided, 1.0, best);
        set_lambda_interval(result, 0.0, upper ? std::exp(*upper) : infinity);
        break;
    }
    case fit_status::ok: {
        // The first step: where the quadratic approximation at the optimum
        // puts the end, in ln Lambda.
        const double x_hat = std::log(*result.lambda.value);
        const double first =
            wald_step(fitting.standard_error_lambda(), *result.lambda.value, two_sided)
                .value_or(0.2);
        fitting.restart_at_optimum();
        const auto lower =
            find_end(log_lambda_drop, log_lambda_slope, x_hat, low_bound, two_sided, first, best);
        fitting.restart_at_optimum();
        const auto upper =
            find_end(log_lambda_drop, log_lambda_slope, x_hat, high_bound, two_sided, first, best);
        if (!upper && !fitting.facts().universal) {
            throw std::domain_error("the joint fit's interval for Lambda reaches beyond " +
                                    std::to_string(LAMBDA_CAP));
        }
        set_lambda_interval(result, lower ? std::exp(*lower) : 0.0,
                            upper ? std::exp(*upper) : infinity);
        break;
    }
    }

    if (!frequency_intervals) {
        return result;
    }
    // Each frequency's ends, the first step from the quadratic
    // approximation at the optimum (else from the binomial standard error of
    // the share of samples that show it).
    struct end_search {
        std::size_t marker;
        std::size_t allele;
        double bound;  // 0 for the lower end, 1 for the upper
        double first;
    };
    std::vector<end_search> searches;
    for (std::size_t l = 0; l < result.frequencies.size(); ++l) {
        std::vector<estimate>& marker = result.frequencies[l];
        if (marker.size() == 1) {
            marker[0].lower = 1.0;
            marker[0].upper = 1.0;
            continue;
        }
        const auto n = static_cast<double>(fitting.facts().counts[l].n);
        for (std::size_t j = 0; j < marker.size(); ++j) {
            const double p_hat = *marker[j].value;
            // (An allele never found, at 0, has a profile that falls about
            // linearly, by pi times the infections typed at its marker: its
            // end lies near cutoff / n.)
            const double first =
                wald_step(fitting.standard_error_frequency(l, j), 1.0, two_sided)
                    .value_or(p_hat > 0.0 ? 2.0 * std::sqrt(p_hat * (1.0 - p_hat) / n)
                                          : two_sided / n);
            for (const double bound : {0.0, 1.0}) {
                if (p_hat == bound) {
                    (bound == 0.0 ? marker[j].lower : marker[j].upper) = bound;
                } else {
                    searches.push_back({l, j, bound, first});
                }
            }
        }
    }
    // Every search starts afresh from the estimate, so the searches are
    // shared out between threads, each with a copy of the fitter (which is
    // no longer touched), and each end comes out as on one thread.
    std::vector<std::unique_ptr<joint_fitter>> fitters(threads_for(searches.size(), run));
    in_parallel(searches.size(), run, [&](const std::size_t i, const unsigned worker) {
        if (!fitters[worker]) {
            fitters[worker] = std::make_unique<joint_fitter>(fitting);
        }
        joint_fitter& mine = *fitters[worker];
        const end_search& search = searches[i];
        estimate& p = result.frequencies[search.marker][search.allele];
        if (result.status == fit_status::ok) {
            mine.restart_at_optimum();
        } else {
            mine.restart_at(mine.start());
        }
        auto drop = [&](double pi, double loose) {
            return best - mine.frequency_profile(search.marker, search.allele, pi, loose);
        };
        auto slope = [&] { return -mine.last_slope(); };
        (search.bound == 0.0 ? p.lower : p.upper) =
            find_end(drop, slope, *p.value, search.bound, two_sided, search.first, best)
                .value_or(search.bound);
    });
    return result;
}

double joint_log_likelihood(const joint_data& data, const double lambda,
                            const std::vector<std::vector<double>>& p)
{
    check(data);
    const grouped_data groups = group(data);
    joint_likelihood likelihood(groups);
    return likelihood.evaluate(lambda, p, false).log_likelihood;
}

namespace {

// Puts `fitting` at the optimum where it is interior, else at its start, as
// the profiles begin.
void start_at_best(joint_fitter& fitting)
{
    if (fitting.estimates().status == fit_status::ok) {
        fitting.restart_at_optimum();
    } else {
        fitting.restart_at(fitting.start());
    }
}

}  // namespace

double joint_profile_drop_lambda(const joint_data& data, const double lambda)
{
    check(data);
    joint_fitter fitting(data);
    start_at_best(fitting);
    return fitting.best() - fitting.lambda_profile(lambda);
}

double joint_profile_drop_frequency(const joint_data& data, const std::size_t marker,
                                    const std::size_t allele, const double pi)
{
    check(data);
    joint_fitter fitting(data);
    start_at_best(fitting);
    return fitting.best() - fitting.frequency_profile(marker, allele, pi);
}

}  // namespace allele_mle::joint
