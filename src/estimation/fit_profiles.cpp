// The fit's profiles and interval ends: the profile log-likelihood of Lambda
// and of each frequency, where each drops by the cut-off below its maximum,
// and fit, which puts the estimates and their intervals together.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/math/tools/roots.hpp>

#include "fit.h"
#include "fit_internal.h"
#include "fit_numerics.h"
#include "fit_rounding.h"
#include "path_moments.h"

// How the fit works.
//
// Both models share the per-allele term z ln(1 - exp(-theta)) - (n - z) theta;
// the partial sample adds -N ln(1 - exp(-Lambda)). For a fixed sum of the
// theta_j the best theta_j are -ln(1 - c z_j) for one c in (0, 1/max z): the
// profile path. It is followed here through t, the theta of the largest
// count: with x = 1 - exp(-t) = c max z, theta_j = -ln(1 - (z_j / max z) x).
// Every point of the path is then explicit, accurate for small and large
// theta alike, and the largest-count alleles have theta = t exactly, even
// where t is so large that c max z rounds to 1.
//
// On the path, the derivative of the log-likelihood by Lambda is
// 1/c - beta(Lambda), where beta is M for a complete sample and
// N / (1 - exp(-Lambda)) for a partial one. Its zero is the optimum.
//
// For a frequency p_j = pi the others' theta follow the path of their own
// counts, t now being the theta of the largest other count, and
// theta_j = pi Lambda. The best Lambda for that pi solves
// pi mu_j + (1 - pi) / c - beta(Lambda) = 0, where mu_j = z_j / (1 - exp(-theta_j)).

namespace allele_mle {

namespace fit_detail {

marker_data::marker_data(const sample_model model, const std::int64_t n,
                         std::span<const std::int64_t> counts)
    : partial_(model == sample_model::partial),
      n_(static_cast<double>(n)),
      groups_(count_groups(counts, group_of_))
{
    exact_sum<double> sum;
    for (const auto& [z, m] : groups_) {
        sum.add(m, z);
    }
    sum_ = sum.value();
    if (!groups_.empty()) {
        shares_[0] = shares_for(groups_.back().z);
    }
    if (groups_.size() > 1) {
        shares_[1] = shares_for(groups_[groups_.size() - 2].z);
    }
}

marker_data::path_shares marker_data::shares_for(const double largest) const
{
    path_shares shares{largest, std::vector<double>(groups_.size()),
                       std::vector<double>(groups_.size())};
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        shares.r[g] = groups_[g].z / largest;
        shares.lacking[g] = (largest - groups_[g].z) / largest;
    }
    return shares;
}

path_point marker_data::fill_path(const double t, const double largest, const std::size_t held,
                                  std::span<double> theta) const
{
    const double x = -std::expm1(-t);
    const double rest = std::exp(-t);  // 1 - x, without the rounding
    const path_shares& shares = largest == shares_[0].largest ? shares_[0] : shares_[1];
    if (largest != shares.largest) {
        throw std::logic_error("a path's largest count is one of the two largest");
    }
    exact_sum<double> sum;
    exact_sum<double> slope;
    exact_sum<double> beyond;
    exact_sum<double> beyond_slope;
    // The sums without the one allele are read only from 2^32 hosts on.
    const bool apart = precise_terms_;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const double m = others_in(g, held);
        if (m == 0.0) {
            continue;
        }
        const double z = groups_[g].z;
        if (z == largest) {
            theta[g] = t;
            slope.add(m);
            if (apart && m > 1.0) {
                beyond.add(m - 1.0, t);
                beyond_slope.add(m - 1.0);
            }
        } else {
            const double r = shares.r[g];
            const double lacking = shares.lacking[g];
            theta[g] = minus_log_lacking(r, lacking, x, rest);
            const double theta_slope = path_theta_slope(r, lacking, rest);
            slope.add(m, theta_slope);
            if (apart) {
                beyond.add(m, theta[g]);
                beyond_slope.add(m, theta_slope);
            }
        }
        sum.add(m, theta[g]);
    }
    return {sum.value(), slope.value(), beyond.value(), beyond_slope.value(), x, rest};
}

}  // namespace fit_detail

using namespace fit_detail;

namespace {

// q = exp(-u) / (1 - exp(-u)) = 1 / (e^u - 1) and r = q (1 + q) = exp(-u)
// / (1 - exp(-u))^2, minus q's derivative, from one exponential: the rates
// of the hosts' term at u = Lambda and of an allele's at its theta, as the
// searches in double take them (at u -> infinity both 0; at 0 infinite).
// From u = 1/2 on, e^u - 1 is taken from exp, several times faster than
// expm1 and within a few units (e^u / (e^u - 1), at most 2.6, times exp's
// rounding): the stationarity they enter moves its point's log-likelihood
// only at the second order.
struct exponential_rate {
    static exponential_rate at(const double u)
    {
        const double q = 1.0 / (u >= 0.5 ? std::exp(u) - 1.0 : std::expm1(u));
        return {q, q * (1.0 + q)};
    }

    double q = 0.0;
    double r = 0.0;
};

// The rates of a host term at theta = u: rest = exp(-u), x = 1 - exp(-u),
// q = rest / x (1 / x is 1 + q) and r = rest / x^2 (minus q's derivative).
struct host_rate {
    explicit host_rate(const double u)
        : rest(std::exp(-u)), x(-std::expm1(-u)), q(rest / x), r(q / x)
    {
    }

    // q(a) - q(b) for a <= b, given b - a: rest_a (1 - exp(-(b - a))) / (x_a x_b),
    // without the cancellation of the difference itself.
    static double difference(const host_rate& a, const host_rate& b, const double b_minus_a)
    {
        return a.rest * -std::expm1(-b_minus_a) / (a.x * b.x);
    }

    double rest;
    double x;
    double q;
    double r;
};

// The parts of a drop from the optimum as its alleles are added: the
// drop beyond the first order, the sums of u over the seen alleles and
// over the unseen (to within half a unit however many there are: they
// carry the first-order terms, whose bound counts no more), the size of
// the terms and the error of the optimum's rounding.
template <class Real>
struct drop_parts {
    exact_sum<Real> drop;
    Real size = 0;
    exact_sum<Real> seen;
    exact_sum<Real> unseen;
    Real moved = 0;  // the error of the optimum's rounding (see fitter::beyond_first_order)
    // Its part for the optimum's theta and q, which their exact values
    // take away.
    Real rounded_optimum = 0;
};

// The other alleles' part of a drop, walked along their path from the
// optimum (see fitter::walk_along).
template <class Real = wide>
struct along_path {
    drop_parts<Real> parts;  // the others' part of the drop
    exact_sum<Real> others;  // the sum of their theta
    Real drift = 0;          // how far their theta lie off the exact path, relative
};

// The fit of one data set, with the scratch space its profiles need.
class fitter {
public:
    fitter(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts)
        : data_(model, n, counts),
          theta_(data_.size()),
          touches_zero_(data_.partial() && data_.sum() == data_.n()),
          adds_up_(data_.partial() && adds_up_to(counts, n))
    {
    }

    // Whether the counts add up to n exactly: their sum in double may round
    // to n from 2^53 on.
    static bool adds_up_to(std::span<const std::int64_t> counts, const std::int64_t n)
    {
        std::int64_t sum = 0;  // at most n before each count (at most n) is added
        for (const std::int64_t z : counts) {
            sum += z;
            if (sum > n) {
                return false;
            }
        }
        return sum == n;
    }

    // Where the frequencies' searches start: c at the optimum Lambda
    // (0 for Lambda = 0).
    void start_at(const double lambda)
    {
        optimum_c_ = optimum_form(data_.partial(), lambda).x / data_.n();
        optimum_lambda_ = lambda;
        path_weight_ = 0.0;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            const double z = data_.group(h).z;
            path_weight_ += data_.group(h).m * z / (1.0 - z * optimum_c_);
        }
    }

    // d t / d pi of the others' path parameter t on the profile of an
    // allele of group g at its estimate p, where the others lie on the
    // optimum's path: minus the ratio of the stationarity's derivatives by
    // pi and by t there (as a frequency's stationarity in double takes them
    // at any point). It starts a search's first point; 0 where it cannot.
    [[nodiscard]] double opening_slope(const std::size_t g, const double p) const
    {
        const double largest = data_.largest(g);
        const double c = optimum_c_;
        if (largest == 0.0 || !(c > 0.0) || data_.precise_terms()) {
            return 0.0;
        }
        const double z = data_.group(g).z;
        const double x = largest * c;
        const double rest = 1.0 - x;
        const double keep = 1.0 - p;
        const double held = -std::log1p(-z * c);
        // The others' Lambda and its slope in t: d theta / d t of a count
        // z_h on the path is (z_h / largest) rest / (1 - z_h c).
        const double lambda = (optimum_lambda_ - held) / keep;
        const double lambda_t = rest / largest * (path_weight_ - z / (1.0 - z * c)) / keep;
        const double by_t = stationarity_by_t(largest, x, rest, z, p, hosts_rate(lambda), lambda_t,
                                              z > 0.0 ? exponential_rate::at(p * lambda).r : 0.0);
        const double rate = -stationarity_by_pi(largest, x, z, p, lambda) / by_t;
        return std::isfinite(rate) ? rate : 0.0;
    }

    // d t / d pi at a search's point, from the stationarity's derivatives
    // there, which carries its path parameter to the end found near it; the
    // secant through the search's last two points where that cannot be had.
    // (Of an allele of group g at pi, where the others' share is x, their
    // Lambda lambda and the stationarity's slope in t by_t.)
    [[nodiscard]] double carry_rate(const std::size_t g, const double pi, const double x,
                                    const double lambda, const double by_t,
                                    const double secant) const
    {
        if (data_.precise_terms() || !(by_t < 0.0)) {
            return secant;
        }
        const double rate =
            -stationarity_by_pi(data_.largest(g), x, data_.group(g).z, pi, lambda) / by_t;
        return std::isfinite(rate) ? rate : secant;
    }

    // The derivative by t of that stationarity, the others' path parameter
    // (rest = exp(-t), the hosts' and the allele's rates at Lambda and at
    // pi Lambda, and their Lambda's slope in t lambda_slope).
    [[nodiscard]] double stationarity_by_t(const double largest, const double x, const double rest,
                                           const double z, const double pi,
                                           const exponential_rate hosts, const double lambda_slope,
                                           const double held_r) const
    {
        double slope = -(1.0 - pi) * largest * rest / (x * x) + data_.n() * hosts.r * lambda_slope;
        if (z > 0.0) {
            slope -= pi * pi * z * held_r * lambda_slope;
        }
        return slope;
    }

    // The hosts' term's rate at Lambda: q = 1 / (e^Lambda - 1), which is
    // (beta - n) / n, and r = q (1 + q), minus its derivative; nothing for
    // a complete sample, whose beta is n.
    [[nodiscard]] exponential_rate hosts_rate(const double lambda) const
    {
        return data_.partial() ? exponential_rate::at(lambda) : exponential_rate{};
    }

    // The derivative by pi, at a fixed path parameter of the others, of a
    // frequency's stationarity in double, (1 - pi) largest / x - beta(Lambda)
    // + pi z / (1 - exp(-pi Lambda)) with Lambda = the others' sum / (1 - pi),
    // for a count z whose others' largest count is largest.
    [[nodiscard]] double stationarity_by_pi(const double largest, const double x, const double z,
                                            const double pi, const double lambda) const
    {
        const double keep = 1.0 - pi;
        double by_pi = -largest / x - data_.beta_slope(lambda) * lambda / keep;
        if (z > 0.0) {
            const double held = pi * lambda;
            const double carried = -std::expm1(-held);
            by_pi += z / carried - pi * z * std::exp(-held) * lambda / keep / (carried * carried);
        }
        return by_pi;
    }

    [[nodiscard]] const marker_data& data() const
    {
        return data_;
    }

    // Where log-likelihoods are measured from, where they are worked out in
    // forty digits.
    void set_origin(const wide origin)
    {
        data_.set_origin(origin);
    }

    // Whether log-likelihoods of few hosts are worked out in extended
    // precision too.
    void set_extended(const bool extended)
    {
        data_.set_extended(extended);
    }

    // The optimum theta for Lambda: -ln(1 - z_j / M), or
    // -ln(1 - (z_j / N)(1 - exp(-Lambda))).
    void fill_optimum(const double lambda, std::span<double> theta) const
    {
        const optimum_form optimum(data_.partial(), lambda);
        for (std::size_t g = 0; g < data_.size(); ++g) {
            theta[g] = optimum.theta(data_.group(g).z, data_.n());
        }
    }

    // The largest log-likelihood for Lambda -> 0 with p fixed at the counts'
    // shares; finite only for a partial sample whose counts add up to N.
    [[nodiscard]] wide limit_at_zero() const
    {
        return data_.multinomial([&]<class Real>(const Real z) { return z / data_.sum(); });
    }

    // The Lambda profile at path parameter t: {Lambda, log-likelihood}.
    std::pair<double, wide> lambda_path(const double t)
    {
        const double lambda = lambda_at(t);
        return {lambda, data_.log_likelihood(theta_)};
    }

    // Lambda at path parameter t, the theta on the path left in theta_.
    double lambda_at(const double t)
    {
        return data_.fill_path(t, data_.largest(), none, theta_).sum;
    }

    // The supremum of the log-likelihood as Lambda -> infinity (an allele seen
    // in every host): the largest counts' theta are infinite, the others' at c = 1/n.
    wide limit_at_infinity()
    {
        data_.fill_path(infinity, data_.largest(), none, theta_);
        return data_.log_likelihood(theta_);
    }

    // The path parameter t at which the Lambda path reaches lambda.
    double t_for_lambda(const double lambda)
    {
        const double largest = data_.largest();
        double seen = 0.0;
        for (std::size_t g = 0; g < data_.size(); ++g) {
            seen += data_.group(g).z > 0.0 ? data_.group(g).m : 0.0;
        }
        auto excess = [&](const double t) {
            return data_.fill_path(t, largest, none, theta_).sum - lambda;
        };
        const double lo = lambda / seen;
        if (lo == lambda) {
            return lambda;
        }
        return root_in(excess, std::pair{lo, lambda});
    }

    // The same at an interior optimum's Lambda, the estimate: from the path
    // parameter of the optimum's largest count, which the path's sum puts
    // within rounding of it, a Lambda test's Newton steps; the bracketing
    // search where they leave it further off.
    double t_for_estimate(const double lambda)
    {
        double t = optimum_form(data_.partial(), lambda).theta(data_.largest(), data_.n());
        const path_point at = path_at_lambda(lambda, t);
        return std::fabs(at.sum - lambda) <= 0x1p-50 * lambda ? t : t_for_lambda(lambda);
    }

    // The path's point whose sum is lambda, by Newton steps in double from
    // t, which is updated (theta_ holds the point's theta): four steps from
    // a t near, fewer where a step would go back to the t before (the sum in
    // double then lies a unit on either side of lambda: t is as near as
    // double takes it); from a t far off (a test far from the last, its t
    // the hint), as many as it takes the steps, which at most halve t, to
    // come within a thousandth of it.
    path_point path_at_lambda(const double lambda, double& t)
    {
        const double largest = data_.largest();
        path_point at = data_.fill_path(t, largest, none, theta_);
        double before = -1.0;
        for (int step = 0; step < 64 && at.sum != lambda && at.slope > 0.0; ++step) {
            const double next = std::max(t + (lambda - at.sum) / at.slope, 0.5 * t);
            if (next == before) {
                break;
            }
            const bool far = std::fabs(next - t) > 1e-3 * t;
            before = t;
            t = next;
            at = data_.fill_path(t, largest, none, theta_);
            if (step >= 3 && !far) {
                break;
            }
        }
        return at;
    }

    // The profile of p_j at pi, for an allele j of group g: its
    // log-likelihood and the derivative by pi. guess, the path parameter at
    // which the last search for this allele ended, starts the search and is
    // updated.
    profile_point frequency_profile(const std::size_t g, const double pi, double& guess)
    {
        if (searching_) {
            searched_.reset();
        }
        const double largest_other = data_.largest(g);
        if (largest_other == 0.0) {
            return frequency_profile_alone(g, pi, guess);
        }
        const double z_j = data_.group(g).z;
        const double keep = 1.0 - pi;
        // The slope of the log-likelihood by Lambda at the others' path
        // parameter t, and its derivative by t.
        path_point others;  // at the last t the stationarity was taken at
        // The hosts' and the allele's rates there (in double, below 2^32 hosts).
        exponential_rate hosts;
        exponential_rate allele;
        // The searches from an interior optimum walk the others by their
        // moments where those serve, and then leave theta_ as it was.
        const interior_optimum* from = from_optimum_ ? interior() : nullptr;
        std::optional<along_path<double>> along;  // the walk at the last t
        auto stationarity = [&](const double t) {
            along.reset();
            if (auto walk = from != nullptr ? walk_by_moments(*from, g, t) : std::nullopt) {
                others = walk->path;
                along = walk->along;
            } else {
                others = data_.fill_path(t, largest_other, g, theta_);
            }
            if (data_.precise_terms()) {
                return stationarity_of_many(t, others, z_j, pi, largest_other);
            }
            const double lambda = others.sum / keep;
            const double lambda_slope = others.slope / keep;
            const double x = others.x;
            // (1 - pi) largest / x - beta. Where x is near 1, (1 - pi) largest
            // / x - n is taken as a difference of terms of the order of the
            // hosts without the largest count rather than of n, which would
            // leave nothing of it when the largest count is near n. The
            // hosts' and the allele's rates take one exponential each.
            hosts = hosts_rate(lambda);
            allele = z_j > 0.0 ? exponential_rate::at(pi * lambda) : exponential_rate{};
            const double n = data_.n();
            double value = 0.0;
            if (x > 0.5) {
                value = (n * others.rest - (n - largest_other) - pi * largest_other) / x -
                        n * hosts.q;  // beta - n
            } else {
                value = keep * largest_other / x - (n + n * hosts.q);
            }
            if (z_j > 0.0) {
                value += pi * z_j * (1.0 + allele.q);  // pi z_j / (1 - exp(-pi Lambda))
            }
            return std::pair{value, stationarity_by_t(largest_other, others.x, others.rest, z_j, pi,
                                                      hosts, lambda_slope, allele.r)};
        };
        // Where the counts add up to N, the log-likelihood's slope in Lambda
        // as Lambda -> 0, with the others' shares s_k = (1 - pi) z_k / O then
        // (O = N - z_j, the others' counts), is (sum of z s - N) / 2, the
        // terms in 1 / Lambda cancelling: -((1 - pi) sum of z_k (O - z_k) / O
        // + pi O + (1 - pi) z_j) / 2, below 0 for every pi. The best Lambda
        // is then taken as 0. (Worked out in double at a small Lambda, that
        // slope is a difference of terms of N / Lambda whose rounding leaves
        // not even its sign from some 10^5 hosts on.) Where only their sum
        // in double is N (from 2^53 on), it is looked at there.
        if (adds_up_ || (touches_zero_ && stationarity(smallest_t_).first <= 0.0)) {
            // The best Lambda for this pi is 0: the limit there.
            guess = smallest_t_;
            last_ = {point_kind::at_zero, 0.0, 0.0};
            return frequency_limit_at_zero(g, pi);
        }
        double curvature = 0.0;   // of the log-likelihood in the path parameter
        double below = 0.0;       // how far the point lies below the profile
        double stationary = 0.0;  // where Newton's method puts the stationary t
        double at_t = guess;      // the t of the point evaluated
        if (searching_ || recording_) {
            // Newton's method from guess, near the point sought, until its
            // step is below 1e-6 of t. The search in double takes the last
            // point evaluated, whose log-likelihood lies below the profile by
            // half its slope squared over its curvature: added, that leaves
            // an error of the order of the step cubed, far below the drop's
            // rounding. Its next point, and the midpoint tests, start from
            // the step's end, nearer by the step squared; the tests settle
            // the last bits in their own precision.
            //
            // A rough point, far from the end, only places the outer
            // search's next step, which is taken in any case: a step below
            // 1e-3 of t serves there, its error moving only where that next
            // point lands. (From 2^32 hosts on, where a search's end can
            // stay unsure and so stand, every point keeps the finer
            // tolerance.)
            const double tolerance = rough_ && !data_.precise_terms() ? 1e-3 : 1e-6;
            const stationary_found found = newton_on_path(stationarity, guess, tolerance);
            curvature = found.slope;
            // The log-likelihood's slope and curvature in t: the
            // stationarity's value and slope times Lambda's slope in t.
            const double lambda_slope = others.slope / keep;
            if (found.slope < 0.0) {
                below = shortfall(found.value * lambda_slope, -found.slope * lambda_slope);
            }
            stationary = found.t + found.step;
            at_t = found.t;
            guess = stationary;
        } else {
            guess = stationary_point(stationarity, guess);
            stationarity(guess);
        }
        const double lambda = others.sum / keep;
        // theta_j = pi Lambda in extended precision: the log-likelihood is
        // steep in theta_j, whose rounding would show in the drop.
        const wide held_theta = wide{pi} * others.sum / (1.0L - pi);
        // The log-likelihood's slope in Lambda, d / d Lambda of z_j ln(1 -
        // exp(-pi Lambda)) less beta's: from the last stationarity's rates.
        const double rate =
            data_.precise_terms()
                ? rate_of_many(z_j, pi * lambda, lambda, others.sum)
                : (z_j > 0.0 ? z_j * (1.0 + allele.q) : 0.0) - data_.n() * (1.0 + hosts.q);
        const point_record record{point_kind::path, lambda,
                                  std::fabs(curvature * keep / others.slope), others.slope};
        if (recording_) {
            // The midpoint tests work out the log-likelihood themselves, in
            // their own precision: only the slope is read.
            last_ = record;
            return {0.0, rate * lambda / keep};
        }
        if (searching_) {
            searched_ =
                recorded{g, pi, stationary, record, rate * lambda / keep, others.x, curvature};
        }
        // A walk's drop: the allele's theta from the walk's others, whose
        // share it keeps at pi.
        auto walked_point = [&](along_path<double>& walked, const interior_optimum& o) {
            add_to_drop(walked.parts, o, g, 1.0, pi * walked.others.value() / keep);
            return profile_point{finish_drop<double>(walked.parts, o, nullptr).value + below,
                                 rate * lambda / keep};
        };
        if (along) {
            return walked_point(*along, *from);
        }
        if (from_optimum_ && rough_) {
            const double held = pi * others.sum / keep;
            return {rough_log_likelihood(g, at_t, held, others.sum + held) - rough_best() + below,
                    rate * lambda / keep};
        }
        if (from_optimum_) {
            const double held = pi * others.sum / keep;
            const interior_optimum& o = *interior();
            if (auto walked = walk_along<double>(o, g, others.x, data_.largest(g))) {
                return walked_point(*walked, o);
            }
            const bounded<double> l = drop_from_optimum<double>(
                o, [&](const std::size_t h) { return theta_[h]; }, g, held);
            return {l.value + below, rate * lambda / keep};
        }
        return {data_.log_likelihood(theta_, g, held_theta) + below, rate * lambda / keep};
    }

    // The log-likelihood in double, roughly (to some 1e-13 of its terms),
    // with the others of an allele of group g on the path at t, as theta_
    // holds them, the allele at held and the sum of every theta lambda: on
    // the path, ln(1 - exp(-theta)) is ln(z / largest) + ln(1 - exp(-t)),
    // and no function is taken per allele.
    [[nodiscard]] double rough_log_likelihood(const std::size_t g, const double t,
                                              const double held, const double lambda) const
    {
        const double n = data_.n();
        const double z_j = data_.group(g).z;
        double sum = rough_terms(std::log(data_.largest(g)), std::log(-std::expm1(-t)), theta_,
                                 [&](const std::size_t h) { return data_.others_in(h, g); });
        sum += (z_j > 0.0 ? z_j * std::log(-std::expm1(-held)) : 0.0) - (n - z_j) * held;
        if (data_.partial()) {
            sum -= n * std::log(-std::expm1(-lambda));
        }
        return sum;
    }

    // The same at the interior optimum, worked out once.
    double rough_best()
    {
        if (!rough_best_) {
            const double n = data_.n();
            const double lambda_hat = *estimates_->lambda.value;
            std::vector<double> theta(data_.size());
            fill_optimum(lambda_hat, theta);
            const double ln_x = data_.partial() ? std::log(-std::expm1(-lambda_hat)) : 0.0;
            double sum = rough_terms(std::log(n), ln_x, theta,
                                     [&](const std::size_t h) { return data_.group(h).m; });
            if (data_.partial()) {
                double lambda = 0.0;
                for (std::size_t h = 0; h < data_.size(); ++h) {
                    lambda += data_.group(h).m * theta[h];
                }
                sum -= n * std::log(-std::expm1(-lambda));
            }
            rough_best_ = sum;
        }
        return *rough_best_;
    }

    // The terms z ln(1 - exp(-theta)) - (n - z) theta of the groups, count_of(h)
    // alleles of group h, where 1 - exp(-theta) = (z / scale) x, as on a path
    // (scale its largest count) or at the optimum (scale n); ln_scale and
    // ln_x are the logarithms of scale and x.
    template <class CountOf>
    [[nodiscard]] double rough_terms(const double ln_scale, const double ln_x,
                                     std::span<const double> theta, CountOf count_of) const
    {
        const double n = data_.n();
        double sum = 0.0;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            const double m = count_of(h);
            const double z = data_.group(h).z;
            if (m > 0.0) {
                sum += m * ((z > 0.0 ? z * (ln_count_[h] - ln_scale + ln_x) : 0.0) -
                            (n - z) * theta[h]);
            }
        }
        return sum;
    }

    // The end of the interval of p_j, of an allele of group g, between its estimate p and bound (0
    // or 1): where the profile has dropped by cutoff below best. Newton's method on the signed root
    // of twice the drop, which is close to linear in pi, from the end of the normal approximation;
    // should it fail, halving towards the bound and a bracketing search.
    double frequency_end(const std::size_t g, const double p, const double bound, const wide best,
                         const wide full_cutoff, double& guess)
    {
        const auto cutoff = static_cast<double>(full_cutoff);
        // The search runs over the distance u = |pi - p| from the estimate, so
        // that its steps are measured against the interval's width: against
        // pi itself they would be too coarse near 1.
        const double direction = bound > p ? 1.0 : -1.0;  // d pi / d u
        guess = start_for(g);
        searched_.reset();
        prerecorded_.reset();
        // Where the optimum is interior, the search's drops are taken from it
        // as the midpoint tests' are (in double: good to some 1e-15 rather
        // than the 1e-13 of a difference of log-likelihoods), so that the end
        // it finds lies within a unit or two of the nearest double.
        const bool from_optimum = interior() != nullptr && !data_.precise_terms() &&
                                  !touches_zero_ && data_.largest(g) > 0.0;
        const wide origin = from_optimum ? 0.0L : best;
        // Each profile point's inner search starts on the secant through the
        // last two points found, in pi and the others' path parameter, the
        // first being the optimum's.
        double last_pi = p;
        double last_t = guess;
        // d t / d pi: for the first point, the first secant of the search for
        // the other end of this allele's interval, if it came first, else
        // the derivative at the estimate, from which that point's inner
        // solve takes one pass over the path where it took two (where one
        // evaluation settles the end; at 2^32 hosts and more the search
        // keeps its own start).
        double t_rate = !from_optimum                                ? 0.0
                        : opening_rate_ && opening_rate_->first == g ? opening_rate_->second
                                                                     : opening_slope(g, p);
        bool opening = true;
        // Far from the end (the last signed root a thousandth of the
        // cut-off's or more away: Newton's method then takes at least one
        // more step), a rough drop serves.
        double last_excess = infinity;
        auto root_drop = [&](const double u) {
            const double pi = p + direction * u;
            if (t_rate != 0.0) {
                guess = std::clamp(last_t + t_rate * (pi - last_pi), smallest_t_, largest_t);
            }
            searching_ = true;
            from_optimum_ = from_optimum;
            rough_ = last_excess > 1e-3 * std::sqrt(2.0 * cutoff);
            const profile_point point = frequency_profile(g, pi, guess);
            searching_ = false;
            from_optimum_ = false;
            rough_ = false;
            if (pi != last_pi) {
                t_rate = (guess - last_t) / (pi - last_pi);
                last_pi = pi;
                last_t = guess;
                if (opening) {
                    opening_rate_ = std::pair{g, t_rate};
                    opening = false;
                }
            }
            const double drop = static_cast<double>(origin - point.log_likelihood);
            const double root = std::sqrt(2.0 * std::max(drop, 0.0));
            last_excess = std::fabs(root - std::sqrt(2.0 * cutoff));
            return std::pair{root - std::sqrt(2.0 * cutoff),
                             root > 0.0 ? -direction * point.slope / root : 0.0};
        };
        const double span = std::fabs(bound - p);
        const double spread =
            std::sqrt(2.0 * cutoff * std::max(p * (1.0 - p), 1.0 / data_.sum()) / data_.sum());
        // An interval narrower than the doubles about the estimate resolve
        // (a frequency within 1e-16 of 1 at the largest n): where the profile
        // has dropped beyond the cut-off already at the estimate's neighbour,
        // the end lies between the two, and the estimate is the double
        // nearest to it.
        if (const double neighbour = std::nextafter(p, bound);
            spread < 64.0 * std::fabs(neighbour - p) && neighbour > 0.0 && neighbour < 1.0) {
            data_.set_extended(true);
            const wide drop = best - frequency_profile(g, neighbour, guess).log_likelihood;
            data_.set_extended(false);
            if (drop > full_cutoff) {
                return p;
            }
            guess = start_for(g);
        }
        // The search starts at the end of an interval symmetric in the cube
        // root of pi, over which a count's profile is close to symmetric.
        // Its half-width there, d, is scaled from the ends found, as
        // d p^(1/6) / sqrt(1 - p) varies little and smoothly with the count:
        // from those on the same side by their counts (below 2^32 hosts),
        // which puts it within some 1e-5 of the end from the fourth allele
        // on, so that the search's second point is its last; else from the
        // last end found. The first is taken from the normal approximation.
        const double root_p = std::cbrt(p);
        const double shape = std::pow(p, -1.0 / 6.0) * std::sqrt(1.0 - p);
        auto& reaches = reaches_[direction > 0.0 ? 1 : 0];
        const double z = data_.group(g).z;
        const double scale =
            !data_.precise_terms() && !reaches.empty() ? predicted_reach(reaches, z) : reach_scale_;
        const double reach = scale > 0.0 ? scale * shape : spread / (3.0 * root_p * root_p);
        const double edge = root_p + direction * reach;
        double start = edge > 0.0 ? std::fabs(edge * edge * edge - p) : 0.5 * span;
        if (!(start > 0.0 && start < 0.5 * span)) {
            start = std::min(spread, 0.5 * span);
            // The lower end of a rare count lies far below the estimate,
            // where the profile is close to a Poisson likelihood's in the
            // count's mean (below 2^32 hosts: from there on the searches
            // keep their starts).
            if (direction < 0.0 && z > 0.0 && !data_.precise_terms()) {
                const double lower = p * poisson_lower_end(z, cutoff) / z;
                if (lower > 0.0 && lower < p) {
                    start = p - lower;
                }
            }
        }
        std::uintmax_t iterations = max_iterations;
        try {
            const double u = boost::math::tools::newton_raphson_iterate(root_drop, start, 0.0, span,
                                                                        outer_digits, iterations);
            // A lower end far below the estimate (a rare count at a level
            // near 1) is found by u only to u's last bits, not its own: the
            // bracketing search finds it instead.
            if (iterations < max_iterations && u > 0.0 && u < span &&
                !(direction < 0.0 && p - u < 0x1p-14 * p)) {
                if (shape > 0.0) {
                    reach_scale_ = std::fabs(std::cbrt(p + direction * u) - root_p) / shape;
                    reaches.emplace(z, reach_scale_);
                }
                // The search's last point, within a step of the end, stands
                // for the end's own in the settling: its path parameter
                // carried on its derivative by pi (the secant through the
                // search's first point, rough, would leave the test a Newton
                // step to take), its Lambda, curvature and slope as they are
                // (they move by a part in 10^8 or less). Only where one
                // evaluation at the end settles it.
                if (searched_ && from_optimum) {
                    const double found = p + direction * u;
                    recorded& last = *searched_;
                    last.t +=
                        carry_rate(g, last.pi, last.x, last.record.lambda, last.by_t, t_rate) *
                        (found - last_pi);
                    last.pi = found;
                    prerecorded_ = searched_;
                    guess = searched_->t;
                }
                if (from_optimum) {
                    return p + direction * u;  // settled from there
                }
                data_.set_extended(true);
                const double end = nearest_double(
                    p + direction * u, best,
                    [&](const double pi) { return frequency_profile(g, pi, guess); }, full_cutoff);
                data_.set_extended(false);
                return end;
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the slower search
        }
        guess = start_for(g);
        auto drop = [&](const double pi) {
            return static_cast<double>(best - frequency_profile(g, pi, guess).log_likelihood);
        };
        return end_toward(drop, p, bound, cutoff);
    }

    // The scaled half-width d of an end at count z, from those found on the
    // same side by their counts: a parabola through the three whose counts
    // lie nearest z (a line through two, the one alone), where it stays
    // within a factor of two of the nearest's; the nearest's otherwise.
    static double predicted_reach(const std::map<double, double>& found, const double z)
    {
        std::array<std::pair<double, double>, 3> near{};
        std::size_t m = 0;
        auto above = found.lower_bound(z);
        auto below = above;
        while (m < near.size() && (above != found.end() || below != found.begin())) {
            if (above != found.end() &&
                (below == found.begin() || above->first - z <= z - std::prev(below)->first)) {
                near[m++] = *above++;
            } else {
                near[m++] = *--below;
            }
        }
        double d = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            double weight = near[i].second;
            for (std::size_t k = 0; k < m; ++k) {
                if (k != i) {
                    weight *= (z - near[k].first) / (near[i].first - near[k].first);
                }
            }
            d += weight;
        }
        const double nearest = near[0].second;
        return d > 0.5 * nearest && d < 2.0 * nearest ? d : nearest;
    }

    // The mean mu below a count z at which a Poisson log-likelihood has
    // dropped by cutoff: z ln(z / mu) - (z - mu) = cutoff. Newton's method
    // in ln mu from the normal approximation's end, which lies above it. The
    // drop is convex and falling in ln mu below z: the first step passes the
    // root by a little, and the steps after rise to it without passing it.
    static double poisson_lower_end(const double z, const double cutoff)
    {
        double v = std::log(z) - std::sqrt(2.0 * cutoff / z);
        for (int step = 0; step < 16; ++step) {
            const double mu = std::exp(v);
            const double move = (z * (std::log(z) - v) - (z - mu) - cutoff) / (z - mu);
            v += move;
            if (!(std::fabs(move) > 1e-12)) {
                break;
            }
        }
        return std::exp(v);
    }

    // An end of Lambda's interval about an interior optimum at path
    // parameter t_hat, towards direction (+1 or -1), as a path parameter:
    // Newton's method on the signed root of twice the drop, measured from
    // the optimum in double, from the end of the normal approximation. Empty
    // where that does not apply (no interior optimum, 2^32 hosts or more, a
    // partial sample whose counts add up to N) or fails: the bracketing
    // search then finds the end.
    std::optional<double> lambda_end(const double t_hat, const double direction,
                                     const double cutoff)
    {
        if (interior() == nullptr || data_.precise_terms() || touches_zero_) {
            return std::nullopt;
        }
        const double largest = data_.largest();
        // The drop at t and its derivative by t: the slope of the
        // log-likelihood by Lambda on the path, largest / x - beta, times
        // the path's slope.
        auto drop_at = [&](const double t) {
            const interior_optimum& o = *interior();
            path_point at;
            std::optional<along_path<double>> walked;
            if (auto walk = walk_by_moments(o, none, t)) {
                at = walk->path;
                walked = walk->along;
            } else {
                at = data_.fill_path(t, largest, none, theta_);
                walked = walk_along<double>(o, none, at.x, largest);
            }
            const bounded<double> l =
                walked ? finish_drop<double>(walked->parts, o, nullptr)
                       : drop_from_optimum<double>(
                             o, [&](const std::size_t h) { return theta_[h]; }, none, 0.0);
            const double rate = largest / at.x - data_.beta(at.sum);
            return std::pair{-l.value, -rate * at.slope};
        };
        auto root_drop = [&](const double u) {
            const auto [drop, slope] = drop_at(t_hat + direction * u);
            const double root = std::sqrt(2.0 * std::max(drop, 0.0));
            return std::pair{root - std::sqrt(2.0 * cutoff),
                             root > 0.0 ? direction * slope / root : 0.0};
        };
        // The curvature of the log-likelihood in t at the optimum, where
        // the slope by Lambda vanishes: its derivative by t times the path's.
        const path_point at = data_.fill_path(t_hat, largest, none, theta_);
        const double x = at.x;
        const double curvature =
            (largest * at.rest / (x * x) + std::fabs(data_.beta_slope(at.sum)) * at.slope) *
            at.slope;
        const double span = direction > 0.0 ? largest_t - t_hat : t_hat;
        if (!(curvature > 0.0) || !(span > 0.0)) {
            return std::nullopt;
        }
        const double start = std::min(std::sqrt(2.0 * cutoff / curvature), 0.5 * span);
        std::uintmax_t iterations = max_iterations;
        try {
            const double u = boost::math::tools::newton_raphson_iterate(root_drop, start, 0.0, span,
                                                                        outer_digits, iterations);
            // A lower end far below the optimum (where N barely falls short
            // of the counts' sum, at a level near 1) is found by u only to
            // its last bits, not t: the bracketing search finds it instead.
            if (iterations < max_iterations && u > 0.0 && u < span &&
                t_hat + direction * u > 0x1p-14 * t_hat) {
                return t_hat + direction * u;
            }
        } catch (const boost::math::evaluation_error&) {
            // the bracketing search finds it
        }
        return std::nullopt;
    }

    // The end that Newton's method found, to the last bit: one more Newton
    // step on the drop itself in extended precision (the search ran on its
    // square root in double).
    template <class Profile>
    static double nearest_double(const double end, const wide best, Profile profile,
                                 const wide cutoff)
    {
        const profile_point at_end = profile(end);
        const wide excess = best - at_end.log_likelihood - cutoff;
        // The drop falls by the slope as pi rises; the step is a few units in
        // the last place, over which the drop is straight.
        const double step = at_end.slope != 0.0 ? static_cast<double>(excess / at_end.slope) : 0.0;
        return std::fabs(step) < 1e-9 * std::fabs(end) ? end + step : end;
    }

    // The path parameter of the others at the optimum, where the searches
    // for p_j of an allele of group g start.
    [[nodiscard]] double start_for(const std::size_t g) const
    {
        const double largest_other = data_.largest(g);
        if (largest_other == 0.0) {
            return optimum_c_ > 0.0 ? -std::log1p(-data_.group(g).z * optimum_c_) : 1.0;
        }
        return std::max(smallest_t_, -std::log1p(-largest_other * optimum_c_));
    }

    // ---- The last bit of each result ----
    //
    // The searches above find every end and estimate in double to within a
    // few units in its last place. Its last bit is then settled by testing
    // on which side of the cut-off the drop lies at the midpoints between the
    // double found and its neighbours, each drop worked out in extended
    // precision with a bound on its error and, where that bound leaves the
    // sign unsure, again in double-double, quadruple precision, forty digits
    // and eighty.

    // The log-likelihood at the theta theta_of(g) of the alleles of each
    // group g, but one allele of held (none: none) at held_theta, in the
    // precision Real, with a bound on its rounding.
    template <class Real, class ThetaOf>
    bounded<Real> exact_log_likelihood(ThetaOf theta_of, const std::size_t held,
                                       const Real& held_theta) const
    {
        return exact_log_likelihood<Real>(
            theta_of, [&](const std::size_t g) { return ln_carried(theta_of(g)); }, held,
            held_theta);
    }

    // The same, given carried_of(g), ln(1 - exp(-theta)) of group g's
    // theta, where the point's form gives it without taking theta's
    // exponential: on a path or at the optimum, 1 - exp(-theta) is a share
    // of x itself. It is then the exact value's at the point the theta were
    // rounded from, which the terms' bound covers.
    template <class Real, class ThetaOf, class CarriedOf>
    bounded<Real> exact_log_likelihood(ThetaOf theta_of, CarriedOf carried_of,
                                       const std::size_t held, const Real& held_theta) const
    {
        using std::abs;
        const double n = data_.n();
        Real sum{0};
        Real size{0};
        Real lambda{0};
        auto add = [&](const double z, const double m, const Real& theta, auto ln_carried_of) {
            Real value{0};
            if (z > 0.0) {
                const Real carried = Real{z} * ln_carried_of();
                value += carried;
                size += m * abs(carried);
            }
            if (z < n) {
                const Real hosts = Real{n - z} * theta;
                value -= hosts;
                size += m * abs(hosts);
            }
            sum += m * value;
            lambda += m * theta;
        };
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const double z = data_.group(g).z;
            if (g == held) {
                add(z, 1.0, held_theta, [&] { return ln_carried(held_theta); });
            }
            if (const double others = data_.others_in(g, held); others > 0.0) {
                add(z, others, theta_of(g), [&] { return carried_of(g); });
            }
        }
        if (data_.partial()) {
            const Real host = Real{n} * ln_carried(lambda);
            sum -= host;
            size += abs(host);
        }
        return {sum,
                Real{term_units + static_cast<double>(data_.size())} * epsilon_of<Real>() * size};
    }

    // ---- Drops from an interior optimum, in extended precision ----
    //
    // Where the optimum is interior, the log-likelihood's gradient in the
    // theta vanishes there, and the drop to a point theta-hat + u is the sum
    // of what each term leaves beyond its first order: for
    // f(theta) = ln(1 - exp(-theta)),
    //   f(theta-hat + u) - f(theta-hat) - f'(theta-hat) u
    //     = [ln(1 + y) - y] + q (w - u),  w = 1 - exp(-u), y = q w,
    // with q = exp(-theta-hat) / (1 - exp(-theta-hat)); both brackets are of
    // one sign and worked out without cancellation. The drop is then of the
    // size of the cut-off rather than of the log-likelihoods, and extended
    // precision settles nearly every test.

    // The optimum's parts that the drops need, in extended precision.
    struct interior_optimum {
        std::vector<wide> theta;      // by group
        std::vector<wide> q;          // exp(-theta) / (1 - exp(-theta)), by group
        std::vector<wide> q_inverse;  // 1 / q, worked out as q is (0 for a count of 0)
        wide lambda = 0;              // the sum of the theta
        // 1 - exp(-Lambda-hat) for a partial sample, 1 for a complete one:
        // each 1 - exp(-theta-hat) is z x-hat / n.
        wide x_hat = 1;
        exact_sum<wide> theta_sum;  // of the theta as rounded
        // By group, in double, for the bounds of a walk along a path (see
        // walk_along): q, how far q's rounding and theta-hat's move a term
        // (per unit of its |w / (1 + y) - u| and |w / (1 + y)|), theta-hat's
        // error, theta-hat and 1 / q.
        struct walk_bounds {
            double q = 0.0;
            double q_move = 0.0;
            double theta_move = 0.0;
            double theta_error = 0.0;
            double theta = 0.0;
            double q_inverse = 0.0;
        };
        std::vector<walk_bounds> walking;
        wide host_q = 0;          // q at Lambda (partial)
        wide gradient = 0;        // the gradient's rounding in each seen allele's theta
        wide zero_rate = 0;       // minus the gradient in an unseen allele's theta
        wide gradient_error = 0;  // a bound on the rounding of gradient
        // A bound on how far each theta lies from the exact optimum's for
        // the Lambda found: the share's rounding (three units of it, carried
        // into theta by share / (1 - share), at most 1 where the share is
        // taken, or of 1 - share where that is near 1) and the logarithm's
        // (a unit of theta).
        std::vector<wide> theta_error;
        // Bounds on the rounding of each q and of host_q, relative.
        wide q_error = 0;
        wide host_q_error = 0;
        // Where the optimum's theta are known beyond extended precision:
        // each group's exact theta less theta as rounded (empty where not).
        // The drops then move by the first order of that gap, and
        // theta_error bounds what is left.
        std::vector<wide> theta_gap;
    };

    // Where the series below stop: below the last place of Real (far below
    // for extended precision, whose drops decide the tests).
    template <class Real>
    static Real series_tolerance()
    {
        if constexpr (std::is_same_v<Real, wide>) {
            return 1e-22L;
        } else {
            return 1e-17;
        }
    }

    // 1 / k in the precision Real, for k below 82: the series below multiply
    // by them, which is several times faster than dividing, and within their
    // bound (each term is then good to a unit and a half of its last place
    // rather than one).
    template <class Real>
    static constexpr std::array<Real, 82> reciprocals = [] {
        std::array<Real, 82> table{};
        for (std::size_t k = 1; k < table.size(); ++k) {
            table[k] = Real{1} / static_cast<Real>(k);
        }
        return table;
    }();

    // ln(1 + y) - y, without cancellation for -1/2 < y < 1: with
    // s = y / (2 + y), ln(1 + y) = 2 (s + s^3 / 3 + s^5 / 5 + ...) and
    // 2 s - y = -y^2 / (2 + y).
    template <class Real>
    static bool log1p_by_series(const Real y)
    {
        return y > Real{-0.5} && y < Real{1};
    }

    // In extended precision, whose drops decide the tests, the series below
    // are polynomials of a degree chosen by the argument's size, so that
    // what they leave lies below 1e-22 of them, by Estrin's scheme: their
    // terms' products and sums in a tree rather than in a chain, which the
    // x87 unit's latency would hold up. As accurate as the terms summed in
    // turn (within 3 units of their last place, against 5), and some 1.7
    // times faster.
    template <std::size_t N>
    static wide estrin(const wide* c, const std::array<wide, 5>& powers)
    {
        if constexpr (N == 1) {
            return c[0];
        } else if constexpr (N == 2) {
            return c[0] + c[1] * powers[0];
        } else {
            constexpr std::size_t half = std::bit_floor(N - 1);
            return estrin<half>(c, powers) +
                   powers[std::countr_zero(half)] * estrin<N - half>(c + half, powers);
        }
    }
    template <std::size_t N>
    static wide polynomial(const std::array<wide, 24>& c, const wide x)
    {
        static_assert(N <= 24);
        std::array<wide, 5> powers{x};
        for (std::size_t i = 1; i < powers.size(); ++i) {
            powers[i] = powers[i - 1] * powers[i - 1];
        }
        return estrin<N>(c.data(), powers);
    }
    // (-1)^j / (j + 2)! and 1 / (2 j + 3).
    static constexpr std::array<wide, 24> carried_coefficients = [] {
        std::array<wide, 24> c{};
        wide factorial = 2;
        for (std::size_t j = 0; j < c.size(); ++j) {
            c[j] = (j % 2 == 0 ? 1.0L : -1.0L) / factorial;
            factorial *= static_cast<wide>(j + 3);
        }
        return c;
    }();
    static constexpr std::array<wide, 24> log1p_coefficients = [] {
        std::array<wide, 24> c{};
        for (std::size_t j = 0; j < c.size(); ++j) {
            c[j] = 1.0L / static_cast<wide>(2 * j + 3);
        }
        return c;
    }();

    template <class Real>
    static Real log1p_beyond(const Real y)
    {
        if constexpr (std::is_same_v<Real, wide>) {
            if (log1p_by_series(y)) {
                // The sum of t^k / (2 k + 1) from k = 1, t = s^2 <= 1/9.
                const wide s = y / (2 + y);
                const wide t = s * s;
                const wide p = t < 0x1p-12L  ? polynomial<7>(log1p_coefficients, t)
                               : t < 0x1p-9L ? polynomial<9>(log1p_coefficients, t)
                               : t < 0x1p-6L ? polynomial<13>(log1p_coefficients, t)
                                             : polynomial<24>(log1p_coefficients, t);
                return -y * s + 2 * s * (t * p);
            }
        }
        if (log1p_by_series(y)) {
            const Real s = y / (2 + y);
            const Real s2 = s * s;
            const Real last = series_tolerance<Real>() * s2;
            Real sum = 0;
            Real power = s2;
            // |s| < 1/3: 40 terms take s2^k below any tolerance.
            for (std::size_t k = 1; k <= 40 && power > last; ++k) {
                sum += power * reciprocals<Real>[2 * k + 1];
                power *= s2;
            }
            return -y * y / (2 + y) + 2 * s * sum;
        }
        return std::log1p(y) - y;
    }

    // 1 - exp(-u) - u, without cancellation for |u| < 1: minus the sum of
    // (-1)^k u^k / k! from k = 2.
    template <class Real>
    static bool carried_by_series(const Real u)
    {
        return std::fabs(u) < Real{1};
    }

    template <class Real>
    static Real carried_beyond(const Real u)
    {
        if constexpr (std::is_same_v<Real, wide>) {
            if (carried_by_series(u)) {
                const wide size = std::fabs(u);
                const wide p = size < 0x1p-6L  ? polynomial<9>(carried_coefficients, u)
                               : size < 0.125L ? polynomial<13>(carried_coefficients, u)
                               : size < 0.5L   ? polynomial<18>(carried_coefficients, u)
                                               : polynomial<22>(carried_coefficients, u);
                return -u * u * p;
            }
        }
        if (carried_by_series(u)) {
            Real term = u * u / 2;
            Real sum = 0;
            for (std::size_t k = 2;
                 k < 40 && std::fabs(term) > series_tolerance<Real>() * std::fabs(sum); ++k) {
                sum += term;
                term *= -u * reciprocals<Real>[k + 1];
            }
            return -sum;
        }
        return -std::expm1(-u) - u;
    }

    // What f leaves beyond its first order at q, u, and the size of the
    // parts whose rounding it carries: the brackets themselves where their
    // series keep every digit, else the terms whose difference they are.
    // theta is the point's, theta-hat + u. Where y is near -1 (theta far
    // below theta-hat), 1 + y rounded from y would lose the digits of its
    // logarithm: 1 + y is the ratio (1 - exp(-theta)) / (1 - exp(-theta-hat)),
    // whose logarithm is taken from the two instead.
    //
    // Also how fast that moves with theta-hat: q (1 + q) |w| / (1 + y). The
    // drops are measured from the optimum's theta as rounded, while the
    // first order cancels at the exact optimum; each theta-hat's rounding,
    // times that, is the error this leaves.
    template <class Real>
    struct beyond_part {
        Real value;
        Real size;
        Real w;
        Real ratio;   // 1 + y
        Real w_over;  // w / (1 + y)
        bool direct;  // 1 + y taken from theta and theta-hat

        // How fast what is worked out moves with theta-hat, q (1 + q) w /
        // (1 + y), in size, and signed where it moves at the first order:
        // where 1 + y is taken from theta and theta-hat themselves,
        // ln(1 + y) - q u moves by q less theta-hat's own q only.
        [[nodiscard]] Real sensitivity(const Real q) const
        {
            return q * (1 + q) * std::fabs(w_over);
        }
        [[nodiscard]] Real slope(const Real q) const
        {
            return direct ? Real{0} : q * (1 + q) * w_over;
        }
        // Its second derivative, q (1 + q) exp(-u) / (1 + y)^2 at most.
        [[nodiscard]] Real curvature(const Real q) const
        {
            return q * (1 + q) * (1 - w) / (ratio * ratio);
        }
        // How fast it moves with q: w / (1 + y) - u, or -u.
        [[nodiscard]] Real q_slope(const Real u) const
        {
            return direct ? -u : w_over - u;
        }
    };

    template <class Real>
    static beyond_part<Real> beyond_first_order(const Real q, const Real u, const Real theta,
                                                const Real theta_hat)
    {
        // For |u| < 1/2, 1 - exp(-u) is u more than the series of 1 - exp(-u)
        // - u, which is then below a third of it: as good as expm1 (within
        // a unit and a half of its last place), and without it.
        const Real carried_part = carried_beyond(u);
        const Real w = std::fabs(u) < Real{0.5} ? u + carried_part : -std::expm1(-u);
        const Real y = q * w;
        const bool series = log1p_by_series(y);
        const bool direct = y < Real{-0.5};
        const Real ratio = direct ? std::expm1(-theta) / std::expm1(-theta_hat) : 1 + y;
        const Real log_of = series ? Real{0} : direct ? std::log(ratio) : std::log1p(y);
        const Real log_part = series ? log1p_beyond(y) : log_of - y;
        const Real log_size = series ? std::fabs(log_part) : std::fabs(log_of) + std::fabs(y);
        const Real carried_size =
            carried_by_series(u) ? std::fabs(carried_part) : std::fabs(w) + std::fabs(u);
        return {
            log_part + q * carried_part, log_size + q * carried_size, w, ratio, w / ratio, direct};
    }

    const interior_optimum* interior()
    {
        if (estimates_ == nullptr || estimates_->status != fit_status::ok) {
            return nullptr;
        }
        if (!interior_) {
            interior_ = make_interior(false);
        }
        return &*interior_;
    }

    // The same with the optimum's theta known beyond their rounding, from
    // double-double (once per fit): the midpoint tests try it where the
    // bound on that rounding leaves them unsure.
    const interior_optimum* exact_interior()
    {
        if (interior() == nullptr) {
            return nullptr;
        }
        if (!exact_interior_) {
            exact_interior_ = make_interior(true);
        }
        return &*exact_interior_;
    }

    // q = exp(-theta) / (1 - exp(-theta)) at the optimum of a count z > 0,
    // where z / x_g = n / x with x = 1 - rest: q = n / (z x) - 1, whose
    // numerator n - z x is taken as (n - z) + z rest. As a difference it
    // would lose digits where z x is near n, and the drops follow q to its
    // last place.
    template <class Real>
    static Real optimum_q(const double n, const double z, const Real& x, const Real& rest)
    {
        return (Real{n - z} + Real{z} * rest) / (Real{z} * x);
    }
    template <class Real>
    static Real optimum_q_inverse(const double n, const double z, const Real& x, const Real& rest)
    {
        return Real{z} * x / (Real{n - z} + Real{z} * rest);
    }

    // Whether double-double serves a fit whose Lambda is near lambda: a
    // partial sample's e^-Lambda lies beyond its range from Lambda = 650 on
    // (a few thousand alleles), where its tests would all be unsure and
    // quadruple precision, if the build has it, takes them directly.
    [[nodiscard]] bool double_double_serves(const double lambda) const
    {
        return !ALLELE_MLE_QUAD || !data_.partial() || lambda < 600.0;
    }

    // The optimum's theta and q in the precision Real at lambda_hat: the
    // theta's gaps from extended precision's, good to a unit of that
    // precision's (the gap's own rounding is a unit of it), and each q
    // rounded once to extended precision.
    template <class Real>
    void exact_parts(interior_optimum& o, const wide lambda_hat) const
    {
        using std::exp;
        using std::expm1;
        const Real lambda{lambda_hat};
        const std::vector<Real> theta = optimum_theta(lambda);
        o.theta_gap.resize(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            o.theta_gap[g] = static_cast<wide>(theta[g] - Real{o.theta[g]});
            o.theta_error[g] = epsilon_of<wide>() * std::fabs(o.theta_gap[g]) +
                               static_cast<wide>(Real{term_units} * epsilon_of<Real>() * theta[g]);
        }
        const Real x = data_.partial() ? -expm1(-lambda) : Real{1};
        const Real rest = data_.partial() ? exp(-lambda) : Real{0};
        for (std::size_t g = 0; g < data_.size(); ++g) {
            if (const double z = data_.group(g).z; z > 0.0) {
                o.q[g] = static_cast<wide>(optimum_q(data_.n(), z, x, rest));
                o.q_inverse[g] = static_cast<wide>(optimum_q_inverse(data_.n(), z, x, rest));
            }
        }
        o.q_error = epsilon_of<wide>();
    }

    [[nodiscard]] interior_optimum make_interior([[maybe_unused]] const bool exact) const
    {
        interior_optimum o;
        const double n = data_.n();
        wide lambda_hat{*estimates_->lambda.value};
        if (data_.partial()) {
            lambda_hat = exact_partial_lambda<wide>(*estimates_->lambda.value).value;
        }
        o.theta = exact_optimum<wide>(lambda_hat);
        const wide x = data_.partial() ? -std::expm1(-lambda_hat) : 1.0L;
        const wide rest = data_.partial() ? std::exp(-lambda_hat) : 0.0L;
        o.x_hat = x;
        o.q.resize(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const double z = data_.group(g).z;
            o.q[g] = z > 0.0 ? optimum_q(n, z, x, rest) : 0.0L;
            o.q_inverse.push_back(z > 0.0 ? optimum_q_inverse(n, z, x, rest) : 0.0L);
        }
        // Each theta's rounding: epsilon (3 min(e^theta - 1, 1) + theta),
        // e^theta - 1 being the optimum's 1 / q, which its rounding (a few
        // units) leaves well within a part in 10^3.
        o.theta_error.resize(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const wide grown = std::min(o.q_inverse[g] * 1.001L, 1.0L);
            o.theta_error[g] = epsilon_of<wide>() * (3 * grown + o.theta[g]);
        }
        // Each q: half a unit for the quotient of a complete sample's
        // exact counts; for a partial sample's, also a unit for each of
        // exp and expm1 and half for each of the three operations on
        // them, all of positive terms.
        o.q_error = (data_.partial() ? 4 : 1) * epsilon_of<wide>();
        if (exact && double_double_serves(static_cast<double>(lambda_hat))) {
            exact_parts<double_double>(o, lambda_hat);
        } else if (exact) {
#if ALLELE_MLE_QUAD
            exact_parts<quad>(o, lambda_hat);
#endif
        }
        for (std::size_t g = 0; g < data_.size(); ++g) {
            o.theta_sum.add(data_.group(g).m, o.theta[g]);
        }
        exact_sum<wide> total = o.theta_sum;  // the theta's sum, to within half a unit
        for (std::size_t g = 0; g < data_.size() && !o.theta_gap.empty(); ++g) {
            total.add(data_.group(g).m, o.theta_gap[g]);
        }
        o.lambda = total.value();
        if (data_.partial()) {
            const wide x_sum = -std::expm1(-o.lambda);
            o.host_q = std::exp(-o.lambda) / x_sum;
            o.host_q_error = 3 * epsilon_of<wide>();  // exp, expm1, the quotient
            // The theta's own rounding leaves n / x - n / x(their sum),
            // n (x_sum - x) / (x x_sum), where x_sum - x = exp(-Lambda)
            // (1 - exp(-(sum - Lambda))) of the two Lambdas' exact
            // difference: good to a few units of its own last place,
            // however far below x's it lies.
            const wide apart = o.lambda - lambda_hat;
            const wide gap = std::exp(-lambda_hat) * -std::expm1(-apart);
            o.gradient = wide{n} * gap / (x * x_sum);
            o.zero_rate = wide{n} / x_sum;
            // Its rounding, and the sum's half unit moving n / x_sum.
            o.gradient_error =
                epsilon_of<wide>() * (sum_units * std::fabs(o.gradient) +
                                      (wide{n} * std::exp(-o.lambda) / (x_sum * x_sum)) * o.lambda);
        } else {
            o.zero_rate = n;
        }
        o.walking.resize(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const auto q = static_cast<double>(o.q[g]);
            const auto theta_error = static_cast<double>(o.theta_error[g]);
            o.walking[g] = {q,
                            q * static_cast<double>(o.q_error),
                            q * (1.0 + q) * theta_error,
                            theta_error,
                            static_cast<double>(o.theta[g]),
                            static_cast<double>(o.q_inverse[g])};
        }
        return o;
    }

    // Adds m alleles of group g at theta.
    template <class Real>
    void add_to_drop(drop_parts<Real>& parts, const interior_optimum& o, const std::size_t g,
                     const double m, const Real theta) const
    {
        const double z = data_.group(g).z;
        const auto theta_hat = static_cast<Real>(o.theta[g]);
        const Real u = theta - theta_hat;
        if (z == 0.0) {
            parts.unseen.add(m, u);
            return;
        }
        parts.seen.add(m, u);
        const auto q = static_cast<Real>(o.q[g]);
        const beyond_part<Real> part = beyond_first_order(q, u, theta, theta_hat);
        parts.drop.add(-(m * z * part.value));
        parts.size += m * z * part.size;
        if constexpr (std::is_same_v<Real, double>) {
            return;  // the search in double reads the value alone
        }
        // q's own rounding, and the optimum's theta's.
        const Real rounding = m * z *
                              (std::fabs(part.q_slope(u)) * q * static_cast<Real>(o.q_error) +
                               part.sensitivity(q) * static_cast<Real>(o.theta_error[g]));
        parts.moved += rounding;
        if (o.theta_gap.empty()) {
            parts.rounded_optimum += rounding;
        } else {
            // Measured from the exact theta-hat, u is gap less, and f
            // moves by its slope times gap, to within the second order.
            const auto gap = static_cast<Real>(o.theta_gap[g]);
            const Real move = part.slope(q) * gap;
            parts.seen.add(-m, gap);
            parts.drop.add(-(m * z * move));
            parts.moved +=
                m * z * (part.curvature(q) * gap * gap + 4 * epsilon_of<Real>() * std::fabs(move));
        }
    }

    // The drop as a log-likelihood measured from the optimum (minus the
    // drop), with a bound on its error: the parts, the hosts' term of a
    // partial sample and the first-order terms.
    template <class Real>
    bounded<Real> finish_drop(drop_parts<Real>& parts, const interior_optimum& o,
                              Real* optimum_rounding) const
    {
        const Real seen_shift = parts.seen.value();
        const Real unseen_shift = parts.unseen.value();
        if (data_.partial()) {
            const Real shift = seen_shift + unseen_shift;
            const auto lambda = static_cast<Real>(o.lambda);
            const beyond_part<Real> part =
                beyond_first_order(static_cast<Real>(o.host_q), shift, lambda + shift, lambda);
            parts.drop.add(Real{data_.n()} * part.value);
            parts.size += Real{data_.n()} * part.size;
            // Its Lambda, the thetas' sum, to within half a unit; and its q.
            if constexpr (!std::is_same_v<Real, double>) {
                const auto host_q = static_cast<Real>(o.host_q);
                parts.moved +=
                    Real{data_.n()} *
                    (part.sensitivity(host_q) * epsilon_of<Real>() * lambda +
                     std::fabs(part.q_slope(shift)) * host_q * static_cast<Real>(o.host_q_error));
            }
        }
        const auto zero_rate = static_cast<Real>(o.zero_rate);
        const auto gradient = static_cast<Real>(o.gradient);
        parts.drop.add(zero_rate * unseen_shift);
        parts.drop.add(-(gradient * seen_shift));
        parts.size += std::fabs(zero_rate * unseen_shift) + std::fabs(gradient * seen_shift);
        // Summed without loss, each part good to a few units of its last place.
        if (optimum_rounding != nullptr) {
            *optimum_rounding = parts.rounded_optimum;
        }
        return {-parts.drop.value(),
                sum_units * epsilon_of<Real>() * parts.size +
                    static_cast<Real>(o.gradient_error) * std::fabs(seen_shift) + parts.moved};
    }

    // The drop from the optimum to the point whose theta are theta_of(g) for
    // each group g's alleles, but one allele of held at held_theta, as a
    // log-likelihood measured from the optimum (minus the drop), with a
    // bound on its error.
    template <class Real = wide, class ThetaOf>
    bounded<Real> drop_from_optimum(const interior_optimum& o, ThetaOf theta_of,
                                    const std::size_t held, const Real held_theta,
                                    Real* optimum_rounding = nullptr) const
    {
        drop_parts<Real> parts;
        for (std::size_t g = 0; g < data_.size(); ++g) {
            if (g == held) {
                add_to_drop(parts, o, g, 1.0, held_theta);
            }
            if (const double others = data_.others_in(g, held); others > 0.0) {
                add_to_drop(parts, o, g, others, theta_of(g));
            }
        }
        return finish_drop(parts, o, optimum_rounding);
    }

    // The others of an allele of group g on their path at t, measured from
    // an interior optimum. On the path, every other allele's 1 - exp(-theta)
    // is the optimum's times one ratio, 1 + y = (1 - exp(-t)) n / (largest
    // x-hat): each theta is theta-hat + u with u = -ln(1 - w), w = y / q, and
    // what its term leaves beyond the first order, z (ln(1 + y) - q u), is
    // z (ln(1 + y) - y) + z q (ln(1 - w) + w): a first part common to all
    // and one series per group, without the logarithm of each theta that a
    // path in double takes. The point's theta are theta-hat + u exactly (the
    // sums take both); it lies off the exact path by the rounding of
    // theta-hat, q and w, which drift bounds relative to theta. Empty where
    // w rounds to 1 or beyond (a theta far above its optimum's).
    //
    // The searches in double walk so too, for the drop's value alone.

    // Where a walk stands at its ratio y, for the bounds of its terms.
    struct walk_start {
        double y = 0.0;
        double over_ratio = 0.0;  // 1 / (1 + y)
        double unit = 0.0;        // of extended precision
        double q_error = 0.0;
        double common_slack = 0.0;
    };

    template <class Real = wide>
    std::optional<along_path<Real>> walk_along(const interior_optimum& o, const std::size_t g,
                                               const Real& path_x, const double largest) const
    {
        const Real scaled = path_x * Real{data_.n()} / (Real{largest} * static_cast<Real>(o.x_hat));
        const Real y = scaled - 1;  // exact from a ratio of 1/2 on
        const Real ratio = 1 + y;   // exact below
        const bool series = log1p_by_series(y);
        const Real log_ratio = series ? Real{0} : std::log(ratio);
        const Real common = series ? log1p_beyond(y) : log_ratio - y;
        const Real common_size = series ? std::fabs(common) : std::fabs(log_ratio) + std::fabs(y);
        walk_start start;
        start.y = static_cast<double>(y);
        start.over_ratio = 1.0 / static_cast<double>(ratio);
        start.q_error = static_cast<double>(o.q_error);
        start.unit = static_cast<double>(epsilon_of<wide>());
        start.common_slack =
            start.y * start.y * start.over_ratio * 2.0 * (start.unit + start.q_error);
        along_path<Real> a;
        // Their first part, common to all: the others' counts, each group's
        // m z exact, times ln(1 + y) - y.
        auto add_common = [&](const double weight) {
            a.parts.drop.add(-(weight * common));
            a.parts.size += weight * common_size;
        };
        if constexpr (std::is_same_v<Real, wide>) {
            if (walk_by_extended_moments(o, g, y, start, a)) {
                add_common(others_weight(g));
                finish_walk(o, g, a);
                return a;
            }
        }
        double weight = 0.0;  // as others_weight, summed on the way
        double drift = 0.0;
        double moved = 0.0;
        double rounded_optimum = 0.0;
        const double y_d = start.y;
        const double over_ratio = start.over_ratio;
        const double unit = start.unit;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            const double m = data_.others_in(h, g);
            const double z = data_.group(h).z;
            if (m == 0.0 || z == 0.0) {
                continue;  // an unseen allele stays at theta = 0, its optimum's
            }
            const auto& b = o.walking[h];
            const auto q = std::is_same_v<Real, double> ? Real{b.q} : static_cast<Real>(o.q[h]);
            const Real w = y * (std::is_same_v<Real, double> ? Real{b.q_inverse}
                                                             : static_cast<Real>(o.q_inverse[h]));
            if (!(w < 1)) {
                return std::nullopt;
            }
            const bool by_series = log1p_by_series(-w);
            const Real log_lacking = by_series ? Real{0} : std::log1p(-w);  // ln(1 - w)
            const Real part = by_series ? log1p_beyond(-w) : log_lacking + w;
            const Real part_size =
                by_series ? std::fabs(part) : std::fabs(log_lacking) + std::fabs(w);
            const Real u = by_series ? w - part : -log_lacking;
            const double mz = m * z;
            weight += mz;
            a.parts.drop.add(-(mz * q * part));
            a.parts.size += mz * q * part_size;
            a.parts.seen.add(m, u);
            if constexpr (std::is_same_v<Real, double>) {
                continue;  // the search in double reads the value alone
            }
            // Bounds, in double: q's rounding and theta-hat's, as for any
            // point; u's own rounding and w's, which move the term by its
            // slope in u, z q (w + y) / (1 + y); and ln(1 + y) for the
            // group's own ratio 1 + q w, which the roundings of w and of
            // 1 / q (a unit and q's error) leave near 1 + y.
            const auto w_d = static_cast<double>(w);
            const auto u_d = static_cast<double>(u);
            const double w_over = w_d * over_ratio;
            const double u_rounding =
                unit * (std::fabs(u_d) + 4.0 * static_cast<double>(part_size));
            const double rounding =
                mz * (std::fabs(w_over - u_d) * b.q_move + std::fabs(w_over) * b.theta_move);
            moved += rounding + mz * (b.q * std::fabs(w_d + y_d) * over_ratio * u_rounding +
                                      start.common_slack);
            rounded_optimum += rounding;
            const double off =
                b.theta_error +
                std::fabs(w_d) / static_cast<double>(1 - w) * (start.q_error + unit) + u_rounding;
            drift = std::max(drift, off / (b.theta + u_d));
        }
        if constexpr (!std::is_same_v<Real, double>) {
            a.parts.moved = moved;
            a.parts.rounded_optimum = rounded_optimum;
            a.drift = drift;
        }
        add_common(weight);
        finish_walk(o, g, a);
        return a;
    }

    // The counts of the others of an allele of group g (none: every
    // allele), each group's m z exact.
    [[nodiscard]] double others_weight(const std::size_t g) const
    {
        double weight = 0.0;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            weight += data_.others_in(h, g) * data_.group(h).z;
        }
        return weight;
    }

    // The others' theta: every theta-hat but the allele's own (none: every
    // one), and their u.
    template <class Real>
    void finish_walk(const interior_optimum& o, const std::size_t g, along_path<Real>& a) const
    {
        const wide own = g == none ? 0.0L : o.theta[g];
        if constexpr (std::is_same_v<Real, double>) {
            a.others.add(static_cast<double>(o.theta_sum.value() - own));
            a.others.add(a.parts.seen.value());
        } else {
            a.others = o.theta_sum;
            a.others.add(-own);
            a.others.add(a.parts.seen.value());
            a.others.add(a.parts.seen.residual());
        }
    }

    // Sums over every allele, in double, that bound the terms of a walk by
    // the moments (see walk_by_extended_moments), worked out with them.
    struct moment_bounds {
        double q_move[2] = {0.0, 0.0};       // sum of m z q_move (1 / q)^k, k = 1, 2
        double theta_move = 0.0;             // sum of m z theta_move / q
        double shift_slope[2] = {0.0, 0.0};  // sum of m z q (1 / q + 1) (1 / q)^k
        double counts = 0.0;                 // sum of m z
        double spread = 0.0;                 // the largest (1 / q) / theta-hat
        double theta_error = 0.0;            // the largest theta-hat error / theta-hat
    };
    moment_bounds bounds_of_moments(const interior_optimum& o) const
    {
        moment_bounds b;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            const double mz = data_.group(h).m * data_.group(h).z;
            if (mz == 0.0) {
                continue;
            }
            const auto& w = o.walking[h];
            const double inverse = w.q_inverse;
            b.q_move[0] += mz * w.q_move * inverse;
            b.q_move[1] += mz * w.q_move * inverse * inverse;
            b.theta_move += mz * w.theta_move * inverse;
            b.shift_slope[0] += mz * w.q * (inverse + 1.0) * inverse;
            b.shift_slope[1] += mz * w.q * (inverse + 1.0) * inverse * inverse;
            b.counts += mz;
            b.spread = std::max(b.spread, inverse / w.theta);
            b.theta_error = std::max(b.theta_error, w.theta_error / w.theta);
        }
        return b;
    }

    // The walk in extended precision where the others are many: their drop
    // and shift by the moments of their 1 / q (see extended_path_moments),
    // and the bounds the walk allele by allele takes, each allele's term
    // bounded from bounds on its |w|, |u| and |ln(1 - w) + w| and summed
    // over every allele (r bounds each other's |w|, 0.13 at most). With
    // a = |y|, rho = 1 / (1 + y) and c = 1 / (2 (1 - r)):
    //   |w| = a / q,  |ln(1 - w) + w| <= a^2 c / q^2,  |u| <= a / q + a^2 c / q^2.
    // The point is that of each u within the shift's error shared out
    // (extended_path_moments::sums::shift_relative), which takes the place
    // of u's rounding in the walk allele by allele. o is interior()'s, whose
    // moments are kept until settle_against. False where the moments do not
    // serve, a's parts untouched.
    bool walk_by_extended_moments(const interior_optimum& o, const std::size_t g, const wide y,
                                  const walk_start& start, along_path<wide>& a) const
    {
        if (data_.size() < moments_from || walk_tightly_) {
            return false;
        }
        if (!extended_moments_) {
            std::vector<extended_path_moments::group> groups;
            groups.reserve(data_.size());
            for (std::size_t h = 0; h < data_.size(); ++h) {
                groups.push_back({data_.group(h).m, data_.group(h).z, o.q[h], o.q_inverse[h]});
            }
            extended_moments_.emplace(groups);
            moment_bounds_ = bounds_of_moments(o);
        }
        const auto sums = extended_moments_->at(y, g == none ? extended_path_moments::all : g);
        if (!sums) {
            return false;
        }
        const moment_bounds& b = moment_bounds_;
        const double size = std::fabs(start.y);
        const double rho = start.over_ratio;
        const double r = sums->reach;
        const double c = 0.5 / (1.0 - r);
        const double unit = start.unit;
        const double shared = sums->shift_relative;
        // The drift, each theta's error over theta-hat + u: the error at most
        // and theta-hat + u at least, relative to theta-hat, |w| / theta-hat
        // being at most a times the largest (1 / q) / theta-hat.
        const double spread = size * b.spread;
        const double lowest = 1.0 - spread * (1.0 + r * c);
        if (!(lowest >= 0.5)) {
            return false;
        }
        const double off =
            b.theta_error + spread * ((start.q_error + unit) / (1.0 - r) + (unit + shared) +
                                      (5.0 * unit + shared) * r * c);
        // q's rounding and theta-hat's, by |w / (1 + y) - u| = |(ln(1 - w) +
        // w) - w y / (1 + y)| and |w / (1 + y)|.
        const double rounding =
            size * size * (c * b.q_move[1] + rho * b.q_move[0]) + size * rho * b.theta_move;
        // u's rounding, moving each term by z q (w + y) / (1 + y).
        const double shifted = size * size * rho *
                               ((unit + shared) * b.shift_slope[0] +
                                size * c * (5.0 * unit + shared) * b.shift_slope[1]);
        // The bounds' own rounding in double, a few units of their size.
        constexpr double margin = 1.0 + 0x1p-30;
        a.parts.drop.add(-sums->beyond);
        a.parts.size += sums->beyond_size;
        a.parts.seen.add(sums->shift);
        a.parts.moved =
            (rounding + shifted + start.common_slack * b.counts) * margin + sums->beyond_error;
        a.parts.rounded_optimum = rounding * margin;
        a.drift = off / lowest * margin;
        walked_wide_ = true;
        return true;
    }

    // The moments of the others of an allele of group g (none: every
    // allele) on their path from the optimum o, the one interior(): worked
    // out once per fit, the group's own allele taken away once per group.
    struct others_moments {
        std::size_t group = none;
        path_moments moments;
        double weight = 0.0;     // the others' counts
        double theta_hat = 0.0;  // the others' theta at the optimum
    };
    const others_moments& moments_of_others(const interior_optimum& o, const std::size_t g)
    {
        if (others_moments_ && others_moments_->group == g) {
            return *others_moments_;
        }
        auto group_of = [&](const std::size_t h, const double m) {
            return path_moments::group{m, data_.group(h).z, o.walking[h].q, o.walking[h].q_inverse};
        };
        if (!all_moments_) {
            std::vector<path_moments::group> groups;
            groups.reserve(data_.size());
            for (std::size_t h = 0; h < data_.size(); ++h) {
                groups.push_back(group_of(h, data_.group(h).m));
            }
            all_moments_.emplace(groups);
        }
        others_moments others{
            g, g == none ? *all_moments_ : all_moments_->without(group_of(g, 1.0)), 0.0, 0.0};
        others.weight = others_weight(g);
        const wide own = g == none ? 0.0L : o.theta[g];
        others.theta_hat = static_cast<double>(o.theta_sum.value() - own);
        return others_moments_.emplace(others);
    }

    // The others of an allele of group g (none: every allele) on their path
    // at t, walked from the optimum o by their moments, for the searches in
    // double: the path's point (without the beyond sums, which only 2^32
    // hosts and more read) and, from the same sums, the walk's parts of the
    // drop, its value alone. Empty where the moments do not serve (see
    // path_moments), where walk_along and fill_path take it allele by allele.
    struct moment_walk {
        path_point path;
        along_path<double> along;
    };
    // Below so many distinct counts a pass allele by allele costs no more.
    static constexpr std::size_t moments_from = 6;
    std::optional<moment_walk> walk_by_moments(const interior_optimum& o, const std::size_t g,
                                               const double t)
    {
        if (data_.size() < moments_from) {
            return std::nullopt;
        }
        const double x = -std::expm1(-t);
        const double rest = std::exp(-t);
        const double scale = data_.n() / (data_.largest(g) * static_cast<double>(o.x_hat));
        const double y = x * scale - 1.0;
        const others_moments& others = moments_of_others(o, g);
        const auto sums = others.moments.at(y);
        if (!sums) {
            return std::nullopt;
        }
        moment_walk walk;
        walk.along.parts.drop.add(-(others.weight * log1p_beyond(y)));
        walk.along.parts.drop.add(-sums->beyond);
        walk.along.parts.seen.add(sums->shift);
        walk.along.others.add(others.theta_hat);
        walk.along.others.add(sums->shift);
        walk.path = {
            walk.along.others.value(), sums->shift_slope * scale * rest, 0.0, 0.0, x, rest};
        return walk;
    }

    // A point's log-likelihood for the midpoint tests: in extended precision
    // measured from an interior optimum, else in full.
    template <class Real, class ThetaOf>
    bounded<Real> point_log_likelihood(ThetaOf theta_of, const std::size_t held,
                                       const Real& held_theta)
    {
        if constexpr (std::is_same_v<Real, wide>) {
            if (const interior_optimum* o = exact_theta_ ? exact_interior() : interior()) {
                return drop_from_optimum(*o, theta_of, held, held_theta, &optimum_rounding_);
            }
        }
        return exact_log_likelihood<Real>(theta_of, held, held_theta);
    }

    // For each group's count z, with x = 1 - rest and scale the path's
    // largest count or n: theta = -ln(1 - (z / scale) x) and, where carried
    // is given, ln(1 - exp(-theta)) = ln((z / scale) x), in the precision
    // Real (each where asked). Where the share (z / scale) x is above 1/2,
    // 1 less it is taken as (scale - z) / scale + (z / scale) rest, so that
    // no rounding of 1 - share shows in either logarithm. A count of scale
    // or more has the share x itself, and theta scale_theta where that is
    // given.
    template <class Real>
    void fill_shares(const Real& x, const Real& rest, const double scale, const Real* scale_theta,
                     std::vector<Real>* theta, std::vector<Real>* carried) const
    {
        using std::log;
        using std::log1p;
        if (theta != nullptr) {
            theta->assign(data_.size(), Real{0});
        }
        if (carried != nullptr) {
            carried->assign(data_.size(), Real{0});
        }
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const double z = data_.group(g).z;
            if (z == 0.0) {
                continue;
            }
            const bool whole = z >= scale;
            const Real r = whole ? Real{1} : Real{z} / Real{scale};
            const Real share = r * x;
            const bool near_one = share > Real{0.5};
            Real left{0};
            if (near_one) {
                left = whole ? rest : Real{Real{scale - z} / Real{scale} + r * rest};
            }
            if (theta != nullptr) {
                (*theta)[g] = whole && scale_theta != nullptr ? *scale_theta
                              : near_one                      ? Real{-log(left)}
                                                              : Real{-log1p(-share)};
            }
            if (carried != nullptr) {
                (*carried)[g] = near_one ? Real{log1p(-left)} : Real{log(share)};
            }
        }
    }

    // The theta of the alleles of each group on the path at t, whose
    // largest count is largest, in the precision Real: no double rounds them
    // off the path. The largest count's theta is t itself. Where carried is
    // given, ln(1 - exp(-theta)) of each too.
    template <class Real>
    std::vector<Real> exact_path(const double t, const double largest,
                                 std::vector<Real>* carried = nullptr) const
    {
        return exact_path_at<Real>(Real{t}, largest, carried);
    }

    // The same at t in the precision Real.
    template <class Real>
    std::vector<Real> exact_path_at(const Real& t, const double largest,
                                    std::vector<Real>* carried = nullptr) const
    {
        using std::exp;
        using std::expm1;
        std::vector<Real> theta;
        fill_shares<Real>(-expm1(-t), exp(-t), largest, &t, &theta, carried);
        return theta;
    }

    // A point on the others' path in the precision Real, for a frequency's
    // profile: the theta by group, the held allele's, the slope of the
    // log-likelihood in Lambda there and the size of its terms.
    template <class Real>
    struct on_path {
        std::vector<Real> theta;
        std::vector<Real> carried;  // ln(1 - exp(-theta)), beyond extended precision
        Real held{0};
        Real lambda{0};
        Real slope{0};
        Real size{0};
        // The log-likelihood's derivative by pi there, Lambda (mu_j - 1 / c):
        // the held allele's theta rising by Lambda and the others' falling
        // as much along their path.
        Real pi_slope{0};
        Real pi_slope_size{0};  // its terms' size, which bounds its rounding
        Real share_gap{0};      // the point's share less pi, in extended precision
        // Where the others were walked along their path from the optimum
        // (in extended precision), their part of the drop.
        std::optional<along_path<>> along;
    };

    // Half a squared stationarity value over its curvature: how far below
    // the maximum of a smooth concave function the point lies.
    static double shortfall(const double value, const double curvature)
    {
        return curvature > 0.0 ? 0.5 * value * value / curvature : infinity;
    }

    // How far below the profile's maximum over Lambda a point may lie whose
    // slope in Lambda is slope, worked out from terms of size size: half its
    // square, with its rounding, over the curvature there (taken at half,
    // for the curvature's own rounding).
    template <class Real>
    Real inner_shortfall(const Real& slope, const Real& size) const
    {
        using std::abs;
        const Real units{term_units + static_cast<double>(data_.size())};
        const Real off = abs(slope) + units * epsilon_of<Real>() * size;
        return last_.curvature > 0.0 ? off * off / Real{last_.curvature}
                                     : std::numeric_limits<Real>::infinity();
    }

    // The profile log-likelihood of p_j = pi for an allele of group g, pi in
    // the precision Real, with a bound on its error: the point the search in
    // double finds for the double nearest pi, with the held allele's theta
    // set so that its share is pi to the last bits of Real.
    template <class Real>
    bounded<Real> exact_frequency_profile(const std::size_t g, const Real& pi, double& guess)
    {
        using std::abs;
        using std::expm1;
        using std::log;
        using std::log1p;
        Real share_gap{0};  // the point's share less pi, where known
        profile_point point;
        if (prerecorded_ && prerecorded_->group == g && Real{prerecorded_->pi} == pi) {
            last_ = prerecorded_->record;
            point = {0.0, prerecorded_->slope};
            guess = prerecorded_->t;
        } else {
            recording_ = true;
            point = frequency_profile(g, static_cast<double>(pi), guess);
            recording_ = false;
        }
        prerecorded_.reset();
        // The profile's slope by pi that takes the point's share back to pi,
        // and its rounding: the search's, unless the point's own is known.
        Real gap_slope{point.slope};
        Real gap_slope_error{0};
        const double z_j = data_.group(g).z;
        const double n = data_.n();
        const Real units{term_units + static_cast<double>(data_.size())};
        // The limit Lambda -> 0, where the counts add up to N and the best
        // Lambda for pi is 0: a multinomial log-likelihood.
        auto at_zero = [&] {
            bounded<Real> l{Real{0}, Real{0}};
            const double others = data_.sum() - z_j;
            Real size{0};
            if (z_j > 0.0) {
                l.value = Real{z_j} * log(pi);
                size = abs(l.value);
            }
            // The others' shares (1 - pi) z / others, whose logarithms take
            // ln(1 - pi) apart, through log1p, and ln(z / others) through
            // log1p of the exact difference z - others where the share is
            // near 1: a factor near 1 rounded in Real would leave its
            // logarithm, multiplied by a count near n, wrong far beyond the
            // last place of its own size.
            if (others > 0.0) {
                const Real kept = Real{others} * log1p(-pi);
                l.value += kept;
                size += abs(kept);
            }
            for (std::size_t h = 0; h < data_.size(); ++h) {
                const double z = data_.group(h).z;
                const double count = data_.others_in(h, g);
                if (count > 0.0 && z > 0.0) {
                    const Real term =
                        Real{z} * (2.0 * z > others ? log1p(Real{z - others} / Real{others})
                                                    : log(Real{z} / Real{others}));
                    l.value += count * term;
                    size += count * abs(term);
                }
            }
            l.error = units * epsilon_of<Real>() * size;
            return l;
        };
        bounded<Real> l{Real{0}, Real{0}};
        switch (last_.kind) {
        case point_kind::at_zero:
            l = at_zero();
            break;
        case point_kind::alone: {
            // The others, all without counts, share (1 - pi) Lambda alike.
            const Real lambda{last_.lambda};
            const Real held = pi * lambda;
            double unseen = 0.0;
            for (std::size_t h = 0; h < data_.size(); ++h) {
                unseen += data_.others_in(h, g);
            }
            Real each = (1 - pi) * lambda / Real{unseen};  // not const: returned by value
            l = point_log_likelihood<Real>([&](const std::size_t /*h*/) { return each; }, g, held);
            // The slope in Lambda: pi z_j / (1 - exp(-theta_j)) - M.
            const Real rate = z_j > 0.0 ? pi * Real{z_j} / -expm1(-held) : Real{0};
            l.error += inner_shortfall<Real>(rate - Real{n}, rate + Real{n});
            break;
        }
        case point_kind::path: {
            // Newton steps on the slope in Lambda move the others' path
            // parameter to where the double search in its rounded slope could
            // not: pi z_j / (1 - exp(-theta_j)) + (1 - pi) largest / (1 -
            // exp(-t)) - beta(Lambda) = 0. They are worked out in extended
            // precision, which places t to its last bit; a higher precision
            // then takes the path at the last t alone.
            const double largest_other = data_.largest(g);
            // Below 2^32 hosts, extended precision takes the others' theta
            // as the search in double works them out at guess (in theta_),
            // within 16 units of double of the path's: the point is then a
            // point of the profile's own, a little off the path, whose
            // log-likelihood the drop works out as it is. Off the path by
            // so little, it lies below the path's by far less than the
            // drop's last place (see the bound below).
            const bool theta_in_double = !data_.precise_terms();
            // Where its drops are measured from an interior optimum (its
            // theta as rounded), extended precision walks the others along
            // their path from it instead, without a logarithm per allele
            // (see walk_along).
            const interior_optimum* from =
                std::is_same_v<Real, wide> && theta_in_double && !exact_theta_ ? interior()
                                                                               : nullptr;
            // The path at the others' parameter guess in the precision R:
            // the theta, the held allele's, the slope and its terms' size.
            auto path_in = [&]<class R>(const R& share) {
                // Extended precision measures drops from the optimum; the
                // others take the log-likelihood, whose ln(1 - exp(-theta))
                // the path's form gives.
                on_path<R> at;
                exact_sum<R> sum;  // to within half a unit: see the bound below
                // A walk from the optimum takes the path at 1 - exp(-t) as
                // rounded in double: a point of the path all the same, at a
                // parameter within a unit of t, whose share x the slope below
                // reads too.
                const R path_x = from != nullptr ? R{-std::expm1(-guess)} : R{-expm1(-R{guess})};
                if constexpr (std::is_same_v<R, wide>) {
                    if (from != nullptr) {
                        at.along = walk_along(*from, g, path_x, largest_other);
                    }
                }
                if constexpr (std::is_same_v<R, wide>) {
                    if (at.along) {
                        sum = at.along->others;
                    } else if (theta_in_double) {
                        if (from != nullptr) {
                            data_.fill_path(guess, largest_other, g, theta_);
                        }
                        at.theta.assign(theta_.begin(), theta_.end());
                    }
                }
                if (!std::is_same_v<R, wide> || !theta_in_double) {
                    at.theta = exact_path<R>(guess, largest_other,
                                             std::is_same_v<R, wide> ? nullptr : &at.carried);
                }
                if (!at.theta.empty()) {
                    for (std::size_t h = 0; h < data_.size(); ++h) {
                        if (const double count = data_.others_in(h, g); count > 0.0) {
                            sum.add(count, at.theta[h]);
                        }
                    }
                }
                const R others = sum.value();
                at.held = share * others / (1 - share);
                if constexpr (std::is_same_v<R, wide>) {
                    // The point's share held / (held + others) less pi:
                    // e / (held + others), e = held (1 - pi) - pi others,
                    // worked out from exact sums and products.
                    const auto [keep, keep_lost] = two_sum(R{1}, -share);
                    const auto [kept, kept_lost] = two_product(at.held, keep);
                    const auto [taken, taken_lost] = two_product(share, others);
                    const R e = (kept - taken) + ((kept_lost - taken_lost) +
                                                  (at.held * keep_lost - share * sum.residual()));
                    at.share_gap = e / (at.held + others);
                }
                const R lambda = others / (1 - share);
                at.lambda = lambda;
                const R carried = -expm1(-at.held);
                const R rate = z_j > 0.0 ? share * R{z_j} / carried : R{0};
                const R path_rate = (1 - share) * R{largest_other} / path_x;
                const R beta = data_.partial() ? R{n} / -expm1(-lambda) : R{n};
                at.slope = rate + path_rate - beta;
                at.size = rate + path_rate + beta;
                const R mu = z_j > 0.0 ? R{z_j} / carried : R{0};
                at.pi_slope = lambda * (mu - R{largest_other} / path_x);
                at.pi_slope_size = lambda * (mu + R{largest_other} / path_x);
                return at;
            };
            const auto wide_pi = static_cast<wide>(pi);  // a midpoint: exact
            on_path<wide> steps;
            // The others' slope in t, which only scales the steps: the
            // recorded point's first, then each step's own.
            double path_slope = last_.path_slope;
            for (int step = 0; step < 4; ++step) {
                if (step > 0) {
                    path_slope = data_.fill_path(guess, largest_other, g, theta_).slope;
                } else if (theta_in_double && from == nullptr) {
                    data_.fill_path(guess, largest_other, g, theta_);
                }
                steps = path_in(wide_pi);
                if (touches_zero_ && steps.slope <= 0 && guess <= smallest_t_) {
                    break;  // the best Lambda for pi is 0
                }
                if (!(last_.curvature > 0.0) || !(path_slope > 0.0)) {
                    break;
                }
                // Where the point lies below the profile by far less than
                // the last place of a drop at the cut-off, a step would not
                // change the tests' outcome, only their bound's last digits.
                if (inner_shortfall<wide>(steps.slope, steps.size) <
                    wide{1e-6 * smallest_cutoff_} * epsilon_of<wide>()) {
                    break;
                }
                const double move = static_cast<double>(steps.slope) / last_.curvature *
                                    static_cast<double>(1 - wide_pi) / path_slope;
                const double next =
                    std::max(guess + move, touches_zero_ ? smallest_t_ : 0.5 * guess);
                if (next == guess || step == 3) {
                    break;
                }
                guess = next;
            }
            on_path<Real> at;
            if constexpr (std::is_same_v<Real, wide>) {
                at = std::move(steps);
            } else {
                at = path_in(pi);
            }
            if (touches_zero_ && at.slope <= 0 && guess <= smallest_t_) {
                l = at_zero();
                break;
            }
            // The slope at the point itself: the search's, carried from its
            // last point, may be off by far more near pi = 1. (From 2^32
            // hosts on, mu_j - 1 / c is a difference of terms of the order of
            // n, and the search's own, taken apart from n, is kept.)
            if (!data_.precise_terms()) {
                point.slope = static_cast<double>(at.pi_slope);
            }
            // Whichever the settling reads, the share's gap is taken back
            // along the point's own: near pi = 1 the search's, at its last
            // point, may be off a thousandfold, and the move with it.
            gap_slope = at.pi_slope;
            gap_slope_error = Real{term_units} * epsilon_of<Real>() * at.pi_slope_size;
            auto theta_of = [&](const std::size_t h) { return at.theta[h]; };
            if constexpr (std::is_same_v<Real, wide>) {
                share_gap = at.share_gap;
                if (at.along) {
                    drop_parts<wide> parts = at.along->parts;
                    add_to_drop(parts, *from, g, 1.0, at.held);
                    l = finish_drop(parts, *from, &optimum_rounding_);
                    l.error += off_path_shortfall(at, at.along->drift);
                    break;
                }
                l = point_log_likelihood<Real>(theta_of, g, at.held);
                if (theta_in_double) {
                    l.error += off_path_shortfall(at, 16 * wide{epsilon_of<double>()});
                    break;
                }
            } else {
                l = exact_log_likelihood<Real>(
                    theta_of, [&](const std::size_t h) { return at.carried[h]; }, g, at.held);
            }
            l.error += inner_shortfall<Real>(at.slope, at.size);
            break;
        }
        }
        // The point's share is pi only to the rounding of the others' sum
        // (half a unit), of the held theta's product and quotient and of
        // 1 - pi: its odds are pi's to within two units, and the profile
        // moves by the slope times pi (1 - pi) that; four units of pi, at
        // the larger of the search's slope and the point's own, allow for
        // the slope's rounding. Where the share's gap from pi is known, the
        // profile is moved back along the point's own slope by it, and what
        // is left is the slope's rounding (its terms' few units) and its
        // distance from the profile's (allowed 1/64 of the move, as the one
        // test at an end allows it) and the profile's curvature over a gap
        // of a few units, far below that.
        drop_slope_ = -point.slope;
        if (share_gap != 0) {
            const Real moved = gap_slope * share_gap;
            l.value -= moved;
            l.error += abs(moved) / 64 + gap_slope_error * abs(share_gap);
        } else {
            const Real own = abs(gap_slope) + gap_slope_error;
            const Real searched{std::fabs(point.slope)};
            l.error += 4 * (own > searched ? own : searched) * Real{static_cast<double>(pi)} *
                       epsilon_of<Real>();
        }
        return l;
    }

    // How far below the profile's maximum over Lambda a point may lie whose
    // others' theta are within drift of the path's at its parameter
    // (relative; 16 units of double where the search in double worked them
    // out, a few of extended precision where they were walked along the
    // path from the optimum), each allele's theta_j (1 + e_j):
    // - Its slope in Lambda, worked out as on the path, moves by drift
    //   times its terms' size at most: each term z / (1 - exp(-theta)) moves
    //   by theta q |e| of itself, and theta q is below 1.
    // - On the path, every other's log-likelihood rises with its theta
    //   alike, so that the first order of the e_j (the held allele's theta
    //   keeping the share) is the slope in Lambda times their sum over
    //   Lambda, drift Lambda |slope| at most.
    // - The second order is half the sum of z q (1 + q) (theta e)^2 over the
    //   alleles and N q (1 + q) (Lambda e)^2 for the hosts, q (1 + q) x^2
    //   being below 1: half of drift^2 (sum of the counts + 2 N), taken
    //   twice for the curvature's change over so short a step.
    wide off_path_shortfall(const on_path<wide>& at, const wide drift) const
    {
        const wide reach = std::fabs(at.slope) + drift * at.size;
        return inner_shortfall<wide>(reach, at.size) +
               drift * at.lambda *
                   (reach + wide{term_units + static_cast<double>(data_.size())} *
                                epsilon_of<wide>() * at.size) +
               drift * drift * (wide{data_.sum()} + 2 * wide{data_.n()});
    }

    // The Lambda profile at lambda in extended precision from a walk along
    // the path from the interior optimum (see walk_along), where there is
    // one: the others of an allele of the largest count on the path at t,
    // that allele taking up what is left of lambda. Every point whose theta
    // add up to lambda lies below the profile by the second order of its
    // distance from the path's, the gradient there being the same in every
    // theta: that allele's offset, what is left less the others' drift (at
    // most drift lambda) and its own path's move with the rounding of the
    // walk's ratio (a few units of its x, which move its theta by as many
    // of x / (1 - x)), at offset_cost; and the others' drift, half of
    // drift^2 times the sum of the counts at most (q (1 + q) theta^2 being
    // below 1); both taken twice for the curvature's change. Empty where
    // there is no walk.
    template <class OffsetCost>
    std::optional<bounded<wide>> walked_lambda_profile(const wide& lambda, const double t,
                                                       const wide& allowance,
                                                       OffsetCost offset_cost)
    {
        const interior_optimum* from =
            data_.precise_terms() || exact_theta_ || walk_tightly_ ? nullptr : interior();
        if (from == nullptr) {
            return std::nullopt;
        }
        const std::size_t top = data_.size() - 1;
        const wide path_x{-std::expm1(-t)};  // a point of the path all the same
        const auto along = walk_along(*from, top, path_x, data_.largest());
        if (!along) {
            return std::nullopt;
        }
        const wide held = (lambda - along->others.value()) - along->others.residual();
        const wide path_top = -std::log1p(-path_x);  // the top's theta on the path
        drop_parts<wide> parts = along->parts;
        add_to_drop(parts, *from, top, 1.0, held);
        bounded<wide> l = finish_drop(parts, *from, &optimum_rounding_);
        const wide drift = along->drift;
        const wide offset =
            std::fabs(held - path_top) + drift * lambda +
            epsilon_of<wide>() * (path_top + std::fabs(held) + 8 * path_x / (1 - path_x));
        l.error += wide{offset_cost(static_cast<double>(offset))} * 2 +
                   drift * drift * wide{data_.sum()} + allowance;
        walked_wide_ = true;
        return l;
    }

    // The Lambda profile at lambda in the precision Real, with a bound on its
    // error: the path's theta for the double nearest, from Newton steps on
    // its parameter from t, and one allele of the largest count taking up
    // what is left of lambda.
    template <class Real>
    bounded<Real> exact_lambda_profile(const Real& lambda, double& t)
    {
        const double largest = data_.largest();
        const auto target = static_cast<double>(lambda);
        const path_point at = path_at_lambda(target, t);
        const std::size_t top = data_.size() - 1;  // the largest count's group
        const double q = at.rest / at.x;
        const double slope = data_.beta(target) - largest / at.x;
        drop_slope_ = slope;
        const Real allowance = Real{4.0 * std::fabs(slope) * target} * epsilon_of<Real>();
        auto offset_cost = [&](const double off) {
            return 0.5 * largest * q * (1.0 + q) * off * off;
        };
        if constexpr (std::is_same_v<Real, wide>) {
            if (auto l = walked_lambda_profile(lambda, t, allowance, offset_cost)) {
                return *l;
            }
        }
        // What is left of lambda, a unit of double of it from t's rounding,
        // the top allele takes up off the path, which costs the bound half
        // its square times the curvature there, largest q (1 + q): some
        // largest (u lambda / t)^2, u the unit of double. That lies far
        // below the drops' last place in extended precision, but not in the
        // higher precisions. There one Newton step on t in extended
        // precision, whose logarithms cost a fraction of theirs, leaves a
        // unit of extended precision; where its cost is not far below the
        // bound's allowance for the point's Lambda (below), as where lambda
        // is tiny (a partial sample whose counts add up to N, at a level
        // near 1/2), Newton's method on t in the precision Real puts the
        // path on lambda itself.
        Real path_t{t};
        if constexpr (!std::is_same_v<Real, wide>) {
            // lambda, a midpoint between doubles, exactly: target and a
            // difference of half a unit of it.
            const wide lambda_wide =
                wide{target} + wide{static_cast<double>(lambda - Real{target})};
            const wide t_wide{t};
            const wide next =
                t_wide + (lambda_wide - theta_sum(exact_path_at<wide>(t_wide, largest))) /
                             path_rate(t_wide, largest);
            if (next > 0 && next < wide{largest_t}) {
                path_t = Real{next};
            }
        }
        // Beyond extended precision ln(1 - exp(-theta)) comes from the path's
        // form too.
        std::vector<Real> carried;
        std::vector<Real>* const carried_of = std::is_same_v<Real, wide> ? nullptr : &carried;
        std::vector<Real> path = exact_path_at<Real>(path_t, largest, carried_of);
        Real left = lambda - theta_sum(path);
        if constexpr (!std::is_same_v<Real, wide>) {
            for (int step = 0;
                 step < 2 && left != 0 &&
                 offset_cost(static_cast<double>(left)) > static_cast<double>(allowance) / 16;
                 ++step) {
                const Real next = path_t + left / path_rate(path_t, largest);
                if (!(next > 0 && next < Real{largest_t})) {
                    break;
                }
                path_t = next;
                path = exact_path_at<Real>(path_t, largest, carried_of);
                left = lambda - theta_sum(path);
            }
        }
        auto theta_of = [&](const std::size_t h) { return path[h]; };
        bounded<Real> l;
        if constexpr (std::is_same_v<Real, wide>) {
            l = point_log_likelihood<Real>(theta_of, top, path[top] + left);
        } else {
            l = exact_log_likelihood<Real>(
                theta_of, [&](const std::size_t h) { return carried[h]; }, top, path[top] + left);
        }
        l.error += Real{offset_cost(static_cast<double>(left))};
        // The point's Lambda is lambda to the rounding of the sum (half a
        // unit of lambda) and of the top allele's theta (half a unit of it):
        // within a unit, and four allow for the slope's rounding in double.
        l.error += allowance;
        return l;
    }

    // Lambda of a point whose theta are given by group: the sum of every
    // allele's, to within half a unit.
    template <class Real>
    Real theta_sum(const std::vector<Real>& theta) const
    {
        exact_sum<Real> total;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            total.add(data_.group(h).m, theta[h]);
        }
        return total.value();
    }

    // d Lambda / d t on the path whose largest count is largest, at t in the
    // precision Real: the sum of each theta's slope.
    template <class Real>
    Real path_rate(const Real& t, const double largest) const
    {
        using std::exp;
        const Real rest = exp(-t);
        exact_sum<Real> rate;
        for (std::size_t h = 0; h < data_.size(); ++h) {
            if (const double z = data_.group(h).z; z > 0.0) {
                const Real r = z >= largest ? Real{1} : Real{z} / Real{largest};
                const Real lacking = z >= largest ? Real{0} : Real{largest - z} / Real{largest};
                rate.add(data_.group(h).m, path_theta_slope(r, lacking, rest));
            }
        }
        return rate.value();
    }

    // The partial-sample Lambda in the precision Real, with a bound on its
    // error: Newton steps on g from the double found (in more precision than
    // extended, from the root in extended precision), until a step is below
    // 2^-40 of Lambda in extended precision, 1e-17 in more (the point is
    // then within some square of that, beyond Real's last bits: from the
    // double found, one step), after which one more takes it to the last
    // bits of Real; the bound rests on g at the last point alone, however
    // many steps led there.
    // The root in extended precision, which the optimum's parts, its
    // log-likelihood and the higher precisions all start from, is worked out
    // once: every start the fit gives it (the estimate as found and as
    // settled, a unit or so apart) lies next to the one root.
    template <class Real>
    bounded<Real> exact_partial_lambda(const double start) const
    {
        if (!wide_root_) {
            wide_root_ = exact_partial_lambda_from<wide>(wide{start});
        }
        const bounded<wide>& root = *wide_root_;
        if constexpr (!std::is_same_v<Real, wide>) {
            return exact_partial_lambda_from<Real>(Real{root.value});
        } else {
            return root;
        }
    }

    template <class Real>
    bounded<Real> exact_partial_lambda_from(const Real& start) const
    {
        using std::abs;
        using std::exp;
        using std::expm1;
        using std::log;
        using std::log1p;
        const double N = data_.n();
        Real lambda = start;
        exact_sum<Real> value_sum;
        Real value{0};
        Real slope{0};
        Real size{0};
        auto evaluate = [&] {
            const Real x = -expm1(-lambda);
            const Real rest = exp(-lambda);
            value_sum = exact_sum<Real>{};
            value_sum.add(lambda);
            slope = 1;
            size = lambda;
            for (std::size_t g = 0; g < data_.size(); ++g) {
                const auto [z, m] = data_.group(g);
                if (z == 0.0) {
                    continue;
                }
                const Real r = Real{z} / Real{N};
                const Real carried = r * x;
                const Real left =
                    carried <= Real{0.5} ? Real{1} - carried : Real{N - z} / Real{N} + r * rest;
                const Real term = carried <= Real{0.5} ? log1p(-carried) : log(left);
                value_sum.add(m, term);
                size += m * abs(term);
                slope -= m * r * rest / left;
            }
            value = value_sum.value();
        };
        for (int step = 0; step < 4; ++step) {
            evaluate();
            if (slope == 0) {
                break;
            }
            const Real move = value / slope;
            lambda -= move;
            constexpr double close = std::is_same_v<Real, wide> ? 0x1p-40 : 1e-17;
            if (abs(move) <= Real{close} * abs(lambda)) {
                break;
            }
        }
        evaluate();
        const Real error = Real{sum_units} * epsilon_of<Real>() * size;
        return {lambda - value / slope, (abs(value) + error) / abs(slope)};
    }

    // How each group's optimum theta moves with Lambda in a partial sample,
    // in double: d theta / d Lambda = (z / N) exp(-Lambda) / (1 - (z / N)(1 -
    // exp(-Lambda))).
    [[nodiscard]] std::vector<double> optimum_theta_slopes(const double lambda) const
    {
        const double N = data_.n();
        const double rest = std::exp(-lambda);
        std::vector<double> slope(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const double z = data_.group(g).z;
            const double r = z / N;
            slope[g] = r * rest / ((N - z) / N + r * rest);
        }
        return slope;
    }

    // The derivative by Lambda of g(Lambda) = Lambda - sum of the optimum
    // theta, whose root is a partial sample's Lambda; positive at the root.
    [[nodiscard]] double partial_root_slope(const double lambda) const
    {
        const std::vector<double> theta_slope = optimum_theta_slopes(lambda);
        double slope = 1.0;
        for (std::size_t g = 0; g < data_.size(); ++g) {
            slope -= data_.group(g).m * theta_slope[g];
        }
        return slope;
    }

    // The optimum theta in the precision Real, each group's, for the
    // optimum Lambda (complete: any).
    template <class Real>
    std::vector<Real> exact_optimum(const Real& lambda, std::vector<Real>* carried = nullptr) const
    {
        std::vector<Real> theta;
        optimum_shares(lambda, &theta, carried);
        return theta;
    }

    template <class Real>
    void optimum_shares(const Real& lambda, std::vector<Real>* theta,
                        std::vector<Real>* carried) const
    {
        using std::exp;
        using std::expm1;
        const Real x = data_.partial() ? Real{-expm1(-lambda)} : Real{1};
        const Real rest = data_.partial() ? Real{exp(-lambda)} : Real{0};
        fill_shares<Real>(x, rest, data_.n(), nullptr, theta, carried);
    }

    // The optimum's theta in double-double at lambda, and where asked
    // ln(1 - exp(-theta)) of each. The estimates' settling, the optimum's
    // exact theta and its largest log-likelihood in double-double all take
    // them at the same Lambda (a partial sample's root in extended
    // precision; a complete sample's do not depend on it), and they are
    // worked out once, at a function or two per distinct count.
    struct double_double_optimum {
        double_double lambda;
        std::vector<double_double> theta;
        std::vector<double_double> carried;  // empty until asked
    };

    const double_double_optimum& optimum_in_double_double(const double_double& lambda,
                                                          const bool with_carried) const
    {
        if (!double_double_optimum_ || double_double_optimum_->lambda != lambda) {
            double_double_optimum_.emplace(double_double_optimum{lambda, {}, {}});
            optimum_shares(lambda, &double_double_optimum_->theta,
                           with_carried ? &double_double_optimum_->carried : nullptr);
        } else if (with_carried && double_double_optimum_->carried.empty()) {
            optimum_shares<double_double>(lambda, nullptr, &double_double_optimum_->carried);
        }
        return *double_double_optimum_;
    }

    // The optimum's theta in the precision Real at lambda, and ln(1 -
    // exp(-theta)) of each where carried is given: in double-double from
    // the fit's one working out.
    template <class Real>
    std::vector<Real> optimum_theta(const Real& lambda, std::vector<Real>* carried = nullptr) const
    {
        if constexpr (std::is_same_v<Real, double_double>) {
            const double_double_optimum& o = optimum_in_double_double(lambda, carried != nullptr);
            if (carried != nullptr) {
                *carried = o.carried;
            }
            return o.theta;
        }
        return exact_optimum(lambda, carried);
    }

    // The largest log-likelihood the data reach, in the precision Real, with
    // a bound on its error.
    template <class Real>
    bounded<Real> exact_best(const fit_result& estimates) const
    {
        using std::abs;
        using std::log;
        switch (estimates.status) {
        case fit_status::ok: {
            Real lambda{*estimates.lambda.value};
            Real lambda_error{0};
            std::vector<Real> theta;
            std::vector<Real> carried;  // ln(1 - exp(-theta)) of each
            const double root_slope =
                data_.partial() ? partial_root_slope(*estimates.lambda.value) : 0.0;
            if (data_.partial() && !std::is_same_v<Real, wide> && !std::is_same_v<Real, precise> &&
                !std::is_same_v<Real, finest> && root_slope > 1e-3) {
                // In quadruple precision, at the root in extended precision,
                // whose distance from the exact root g over its slope bounds
                // (twice, for the slope's rounding; the log-likelihood costs
                // only its square): the theta there serve for g too.
                lambda = Real{exact_partial_lambda<wide>(*estimates.lambda.value).value};
                theta = optimum_theta(lambda, &carried);
                exact_sum<Real> g;
                g.add(lambda);
                Real size = abs(lambda);
                for (std::size_t h = 0; h < data_.size(); ++h) {
                    g.add(-(data_.group(h).m * theta[h]));
                    size += data_.group(h).m * theta[h];
                }
                lambda_error = 2 * (abs(g.value()) + Real{sum_units} * epsilon_of<Real>() * size) /
                               Real{root_slope};
            } else {
                if (data_.partial()) {
                    const bounded<Real> root = exact_partial_lambda<Real>(*estimates.lambda.value);
                    lambda = root.value;
                    lambda_error = root.error;
                }
                theta = optimum_theta(lambda, &carried);
            }
            auto best = exact_log_likelihood<Real>([&](const std::size_t g) { return theta[g]; },
                                                   [&](const std::size_t g) { return carried[g]; },
                                                   none, Real{0});
            // The optimum is flat: an error in Lambda costs its square.
            const double flatness =
                data_.beta(*estimates.lambda.value) * (1.0 + 1.0 / *estimates.lambda.value);
            best.error += Real{flatness} * lambda_error * lambda_error;
            return best;
        }
        case fit_status::lambda_zero: {
            if (!data_.partial()) {
                return {Real{0}, Real{0}};
            }
            // A multinomial log-likelihood at its maximum. Each share near 1
            // has its logarithm from log1p of the exact difference z - sum:
            // the share rounded would leave it, times a count near N, wrong
            // far beyond the last place of its own size.
            Real sum{0};
            Real size{0};
            const double total = data_.sum();
            for (std::size_t g = 0; g < data_.size(); ++g) {
                const auto [z, m] = data_.group(g);
                if (z > 0.0) {
                    using std::log1p;
                    const Real term =
                        Real{z} * (2.0 * z > total ? log1p(Real{z - total} / Real{total})
                                                   : log(Real{z} / Real{total}));
                    sum += m * term;
                    size += m * abs(term);
                }
            }
            return {sum, Real{term_units + static_cast<double>(data_.size())} * epsilon_of<Real>() *
                             size};
        }
        case fit_status::lambda_infinite: {
            const double n = data_.n();
            Real unbounded = std::numeric_limits<Real>::infinity();  // not const: returned by value
            return exact_log_likelihood<Real>(
                [&](const std::size_t g) {
                    const double z = data_.group(g).z;
                    using std::log1p;
                    const Real share = Real{z} / Real{n};
                    if (z == n) {
                        return unbounded;
                    }
                    return share <= Real{0.5} ? Real{-log1p(-share)}
                                              : Real{-log(Real{n - z} / Real{n})};
                },
                none, Real{0});
        }
        case fit_status::unidentifiable:
            break;
        }
        return {Real{0}, Real{0}};
    }

    // The estimates of an interior optimum to the last bit: Lambda, psi and
    // every frequency worked out in extended precision with bounds on their
    // errors, and in the higher precisions in turn where a bound leaves the
    // double unsure.
    void settle_estimates(fit_result& result) const
    {
        if (settle_estimates_in<wide>(result)) {
            return;
        }
        if (double_double_serves(result.lambda.value.value_or(infinity)) &&
            settle_estimates_beyond<double_double>(result)) {
            return;
        }
#if ALLELE_MLE_QUAD
        if (settle_estimates_beyond<quad>(result)) {
            return;
        }
#endif
        settle_estimates_in<precise>(result);
    }

    // Where extended precision leaves a value unsure, it is nearly always a
    // frequency: a partial sample's Lambda in extended precision then
    // serves, with the theta at it in the precision Real, before the root
    // itself is taken there.
    template <class Real>
    bool settle_estimates_beyond(fit_result& result) const
    {
        return (data_.partial() && settle_estimates_in<Real>(
                                       result, exact_partial_lambda<wide>(*result.lambda.value))) ||
               settle_estimates_in<Real>(result);
    }

    // In the precision Real, a partial sample's Lambda the root given if
    // any, else its own.
    template <class Real>
    bool settle_estimates_in(fit_result& result,
                             const std::optional<bounded<wide>>& root = std::nullopt) const
    {
        using std::abs;
        using std::expm1;
        const double found = *result.lambda.value;
        const Real units{sum_units};
        bounded<Real> lambda{Real{found}, Real{0}};
        if (data_.partial()) {
            lambda = root ? bounded<Real>{Real{root->value}, Real{root->error}}
                          : exact_partial_lambda<Real>(found);
        }
        const std::vector<Real> theta = optimum_theta(lambda.value);
        const Real sum = theta_sum(theta);
        if (!data_.partial()) {
            lambda = {sum, units * epsilon_of<Real>() * sum};
        }
        bool sure = true;
        auto settle_one = [&](std::optional<double>& value, const bounded<Real>& exact) {
            if (const auto nearest = nearest_double_of(exact)) {
                value = *nearest;
            } else {
                sure = false;
            }
        };
        settle_one(result.lambda.value, lambda);
        // psi rises with Lambda no faster than 1.
        const Real psi = lambda.value / -expm1(-lambda.value);
        settle_one(result.psi.value, {psi, units * epsilon_of<Real>() * psi + lambda.error});
        // A frequency moves with Lambda, in a partial sample, by
        // (s_j - p_j sum of s) / Lambda, s_g = d theta_g / d Lambda.
        double slopes = 0.0;
        std::vector<double> slope(data_.size(), 0.0);
        if (data_.partial()) {
            slope = optimum_theta_slopes(found);
            for (std::size_t g = 0; g < data_.size(); ++g) {
                slopes += data_.group(g).m * slope[g];
            }
        }
        std::vector<std::optional<double>> settled(data_.size());
        for (std::size_t g = 0; g < data_.size(); ++g) {
            const Real p = theta[g] / sum;
            const auto p_found = static_cast<double>(p);
            const double moves = std::fabs(slope[g] - p_found * slopes) / found;
            settled[g] = p_found;
            settle_one(settled[g],
                       {p, 2 * units * epsilon_of<Real>() * p + Real{moves} * lambda.error});
        }
        for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
            result.frequencies[j].value = settled[data_.group_of(j)];
        }
        return sure;
    }

    // The drop less the cut-off at the midpoint between x and its neighbour
    // towards direction, for the profile of an allele of group g, in the
    // precision Real with its bound, from the search's start (see
    // fit_detail::frequency_midpoint_excess).
    template <class Real>
    bounded<Real> frequency_excess(const std::size_t g, const double x, const double direction)
    {
        double guess = start_for(g);
        auto profile = [&](const auto& pi) { return exact_frequency_profile(g, pi, guess); };
        return excess_in<Real>(profile, x, direction, false);
    }

    // What the midpoint tests measure drops from: the data's estimates and
    // the level of the intervals.
    void settle_against(const fit_result& estimates, const double level)
    {
        estimates_ = &estimates;
        level_ = level;
        smallest_cutoff_ = static_cast<double>(wide_cutoff(level, true));
        interior_.reset();
        exact_interior_.reset();
        all_moments_.reset();
        extended_moments_.reset();
        others_moments_.reset();
        best_wide_.reset();
        best_double_double_.reset();
        best_precise_.reset();
#if ALLELE_MLE_QUAD
        best_quad_.reset();
#endif
    }

    // The end found, to the last bit: the double whose midpoints with its
    // neighbours hold the cut-off between their drops. rising is the
    // direction (+1 or -1) in which the drop rises through the end; the end
    // stays strictly between inner and outer. Where even eighty digits
    // leave a test unsure, the end found stays.
    template <class Profile>
    double settle(Profile profile, const double found, const double rising, const double inner,
                  const double outer, const bool one_sided)
    {
        const double low = std::min(inner, outer);
        const double high = std::max(inner, outer);
        auto inside = [&](const double u) { return u > low && u < high && std::isfinite(u); };
        if (!inside(found)) {
            return found;
        }
        // Where the end lies beyond a midpoint, the next guess is the secant
        // of the drops at the two midpoints, at least one unit on: the
        // search in double may have left it many units off where its
        // log-likelihoods were too large for their differences.
        // A step of one unit tests again the midpoint tested last, whose
        // side is kept.
        located_.reset();
        const placed placing = end_from(profile, found, rising, one_sided);
        if (placing.end && inside(*placing.end)) {
            return *placing.end;
        }
        if (placing.between) {
            // The end lies between two neighbours: the drop at their midpoint
            // says which is nearer.
            const auto [lower, upper] = *placing.between;
            const tested at_mid = side_at(profile, lower, 1.0, one_sided);
            const double end = (at_mid.side > 0) == (rising > 0) ? lower : upper;
            if (at_mid.side != 0 && inside(end)) {
                return end;
            }
        }
        double end = found;
        double last_low = std::numeric_limits<double>::quiet_NaN();
        tested last{0, 0.0, 0.0};
        auto side = [&](const double x, const double direction) {
            const double low_end = std::min(x, std::nextafter(x, direction * infinity));
            if (low_end != last_low) {
                last = side_at(profile, x, direction, one_sided);
                last_low = low_end;
            }
            return last;
        };
        // The doubles the tests leave for the end, in increasing order, once
        // tests have been taken on both sides of it: where the secant steps
        // leave them (the search's end far off, the slope in double lost),
        // or after 24 steps, the next guess halves them in the order of the
        // doubles, which ends in 64 steps more. Before that, where a step
        // would leave the end's bounds, or after 8 steps, the steps run 2, 4,
        // 8, ... units on, until a test lies on the far side.
        std::optional<double> floor;
        std::optional<double> ceiling;
        int gallop = 0;
        for (int step = 0; step < 24 + 128; ++step) {
            const tested beyond = side(end, rising);
            const tested before = beyond.side < 0 ? tested{0, 0.0, 0.0} : side(end, -rising);
            if (beyond.side >= 0 && before.side <= 0) {
                return end;  // settled, or as sure as eighty digits allow
            }
            const double direction = beyond.side < 0 ? rising : -rising;
            const tested& near = beyond.side < 0 ? beyond : before;
            double next = std::nextafter(end, direction * infinity);
            (direction > 0.0 ? floor : ceiling) = next;  // the end lies at next or beyond
            if (near.slope != 0.0 && std::isfinite(near.slope)) {
                const auto newton = static_cast<double>(midpoint_toward<wide>(end, direction) -
                                                        wide{near.excess / near.slope});
                if ((newton - next) * direction > 0.0) {
                    next = newton;
                }
            }
            if (floor && ceiling) {
                if (!(*floor <= *ceiling) || !(*floor >= 0.0)) {
                    return end;  // tests at odds, unsure as they are
                }
                if (step >= 24 || !(next >= *floor && next <= *ceiling)) {
                    next = halfway(*floor, *ceiling);
                }
            } else if (!(low >= 0.0)) {
                if (step >= 24 || !inside(next)) {
                    return end;
                }
            } else if (step >= 8 || !inside(next)) {
                next = units_on(end, direction, ++gallop, low, high);
                if (next == end) {
                    return end;  // at the bound already
                }
            }
            end = next;
        }
        return end;
    }

    // The double 2^k units from x towards direction, in the order of the
    // doubles, but no further than the last double before the bound low or
    // high there (0 <= low <= x <= high).
    static double units_on(const double x, const double direction, const int k, const double low,
                           const double high)
    {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const std::uint64_t units = std::uint64_t{1} << std::min(k, 62);
        if (direction > 0.0) {
            const auto last = std::bit_cast<std::uint64_t>(std::nextafter(high, -infinity));
            return std::bit_cast<double>(bits < last && last - bits > units ? bits + units : last);
        }
        const auto first = std::bit_cast<std::uint64_t>(std::nextafter(low, infinity));
        return std::bit_cast<double>(bits > first && bits - first > units ? bits - units : first);
    }

    // The end to its last bit from one evaluation in extended precision at
    // x, a double near it, instead of tests at midpoints: from the drop less
    // the cut-off at x, E with its bound e, and the drop's slope s there,
    // the end lies at x - E / s, to within (e + r |E|) / s, r the relative
    // error of s over the reach: the slope (worked out at x itself, a
    // frequency's in extended precision and Lambda's in double, good to
    // 1e-6 or better where the optimum is interior and the log-likelihoods'
    // terms are below 2^32) is allowed 1/64, and the curvature |E| / (2 drop)
    // of it. Where that span holds one double, it is the end: x itself
    // where x was found to the last bit already, else a neighbour a few
    // units away. Empty where it does not (x further off), or where the
    // point found for the profile is not on the others' path: the midpoints
    // are then tested themselves. Where the span holds two neighbouring
    // doubles, the end is one of them, and only the test at their midpoint
    // is left: they are returned instead.
    struct placed {
        std::optional<double> end;
        std::optional<std::pair<double, double>> between;  // neighbours, lower first
    };

    template <class Profile>
    placed end_from(Profile& profile, const double x, const double rising, const bool one_sided)
    {
        if (interior() == nullptr || data_.precise_terms() || touches_zero_) {
            return {};
        }
        const bounded<wide> at = profile(wide{x});
        const double slope = drop_slope_ * rising;  // > 0: the drop rises outward
        if (!(slope > 0.0 && std::isfinite(slope)) || last_.kind == point_kind::at_zero) {
            return {};
        }
        const bounded<wide>& best = best_in<wide>();
        const wide cutoff = exact_cutoff<wide>(level_, one_sided);
        const wide excess = best.value - at.value - cutoff;
        const wide error = best.error + at.error + 4 * epsilon_of<wide>() * cutoff;
        // Over a unit the drop moves by far less than the cut-off, and the
        // end lies within a thousandth of the cut-off's drop.
        const wide unit = std::fabs(wide{std::nextafter(x, rising * infinity)} - wide{x});
        if (!(wide{slope} * unit < 1e-6L * cutoff && std::fabs(excess) < 1e-3L * cutoff)) {
            return {};
        }
        const wide relative = 1.0L / 64 + std::fabs(excess) / cutoff;
        const wide end = wide{x} - excess / wide{slope * rising};
        const wide reach = (error + relative * std::fabs(excess)) / wide{slope} +
                           4 * epsilon_of<wide>() * std::fabs(end);
        located_ = bounded<wide>{end, reach};
        if (const std::optional<double> nearest = nearest_double_of(bounded<wide>{end, reach})) {
            return {nearest, std::nullopt};
        }
        const auto lower = static_cast<double>(end - reach);
        const auto upper = static_cast<double>(end + reach);
        if (std::isfinite(lower) && upper == std::nextafter(lower, infinity)) {
            return {std::nullopt, std::pair{lower, upper}};
        }
        return {};
    }

private:
    template <class Real>
    const bounded<Real>& best_in()
    {
        std::optional<bounded<Real>>& best = best_slot<Real>();
        if (!best) {
            if constexpr (std::is_same_v<Real, wide>) {
                // Drops from an interior optimum are measured from it.
                best = interior() != nullptr ? bounded<wide>{0.0L, 0.0L}
                                             : exact_best<wide>(*estimates_);
            } else {
                best = exact_best<Real>(*estimates_);
            }
        }
        return *best;
    }

    // Where the largest log-likelihood in the precision Real is kept.
    template <class Real>
    std::optional<bounded<Real>>& best_slot()
    {
        if constexpr (std::is_same_v<Real, wide>) {
            return best_wide_;
        } else if constexpr (std::is_same_v<Real, double_double>) {
            return best_double_double_;
#if ALLELE_MLE_QUAD
        } else if constexpr (std::is_same_v<Real, quad>) {
            return best_quad_;
#endif
        } else if constexpr (std::is_same_v<Real, precise>) {
            return best_precise_;
        } else {
            return best_finest_;
        }
    }

    // On which side of the cut-off the drop lies at the midpoint between x
    // and its neighbour towards direction: +1 above, -1 below, 0 unsure.
    // The sign and an approximate value of the drop less the cut-off.
    struct tested {
        int side;
        double excess;
        double slope;  // the drop's derivative by the parameter there
        // Unsure, but sure once the bound no longer counts the optimum's
        // rounding: worth a test from its exact theta.
        bool exact_may_settle = false;
    };

    // What f gives in extended precision measured from the optimum's exact
    // theta, where they are known (else what f gives as it is).
    template <class F>
    auto with_exact_theta(F f) -> decltype(f())
    {
        if (exact_interior() == nullptr) {
            return decltype(f()){};
        }
        struct measuring {
            bool& exact;
            explicit measuring(bool& flag) : exact(flag)
            {
                exact = true;
            }
            measuring(const measuring&) = delete;
            measuring& operator=(const measuring&) = delete;
            ~measuring()
            {
                exact = false;
            }
        } from_exact{exact_theta_};
        return f();
    }

    template <class Profile>
    tested side_at(Profile& profile, const double x, const double direction, const bool one_sided)
    {
        walked_wide_ = false;
        tested first = side_in<wide>(profile, x, direction, one_sided);
        if (first.side != 0) {
            return first;
        }
        // A walk by the moments, or Lambda's from the optimum, is cheap but
        // bounded the more widely: unsure, the test walks allele by allele,
        // or takes Lambda's path in full, before any higher precision.
        if (walked_wide_) {
            walk_tightly_ = true;
            first = side_in<wide>(profile, x, direction, one_sided);
            walk_tightly_ = false;
            if (first.side != 0) {
                return first;
            }
        }
        if (first.exact_may_settle) {
            if (const tested t = with_exact_theta(
                    [&] { return side_in<wide>(profile, x, direction, one_sided); });
                t.side != 0) {
                return t;
            }
        }
        if (double_double_serves(estimates_->lambda.value.value_or(infinity))) {
            if (const tested t = side_in<double_double>(profile, x, direction, one_sided);
                t.side != 0) {
                return t;
            }
        }
#if ALLELE_MLE_QUAD
        if (const tested t = side_in<quad>(profile, x, direction, one_sided); t.side != 0) {
            return t;
        }
#endif
        if (const tested t = side_in<precise>(profile, x, direction, one_sided); t.side != 0) {
            return t;
        }
        return side_in<finest>(profile, x, direction, one_sided);
    }

    // The drop less the cut-off at the midpoint between x and its
    // neighbour towards direction, in the precision Real, with its bound.
    template <class Real, class Profile>
    bounded<Real> excess_in(Profile& profile, const double x, const double direction,
                            const bool one_sided)
    {
        const bounded<Real> at = profile(midpoint_toward<Real>(x, direction));
        const bounded<Real>& best = best_in<Real>();
        const Real cutoff = exact_cutoff<Real>(level_, one_sided);
        return {best.value - at.value - cutoff,
                best.error + at.error + 4 * epsilon_of<Real>() * cutoff};
    }

    template <class Real, class Profile>
    tested side_in(Profile& profile, const double x, const double direction, const bool one_sided)
    {
        optimum_rounding_ = 0;
        const bounded<Real> excess = excess_in<Real>(profile, x, direction, one_sided);
        const auto value = static_cast<double>(excess.value);
        if constexpr (std::is_same_v<Real, double_double>) {
            if (!isfinite(excess.value) || !isfinite(excess.error)) {
                return {0, value, drop_slope_};  // beyond its range: unsure
            }
        }
        if (excess.value > excess.error) {
            return {1, value, drop_slope_};
        }
        if (excess.value < -excess.error) {
            return {-1, value, drop_slope_};
        }
        bool may_settle = false;
        if constexpr (std::is_same_v<Real, wide>) {
            may_settle = std::fabs(excess.value) > excess.error - optimum_rounding_;
        }
        return {0, value, drop_slope_, may_settle};
    }

    // psi at a Lambda end, to the last bit where the drops at the midpoints
    // about the end place the exact end closely enough: between the
    // midpoints the drop is straight to far below their rounding.
    template <class Real, class Profile>
    std::optional<double> psi_at_end_in(Profile& profile, const double end, const bool one_sided)
    {
        using std::abs;
        using std::expm1;
        const Real low = midpoint_toward<Real>(end, -1.0);
        const Real high = midpoint_toward<Real>(end, 1.0);
        const bounded<Real> below = excess_in<Real>(profile, end, -1.0, one_sided);
        const bounded<Real> above = excess_in<Real>(profile, end, 1.0, one_sided);
        using std::isfinite;
        if (!isfinite(below.value) || !isfinite(above.value)) {
            return std::nullopt;  // an infinite drop places nothing
        }
        const Real rise = above.value - below.value;
        if (!(abs(rise) > 4 * (below.error + above.error))) {
            return std::nullopt;
        }
        const Real lambda = low - below.value * (high - low) / rise;
        const Real lambda_error =
            (high - low) * (2 * (below.error + above.error) / abs(rise) + Real{1e-6});
        const Real psi = lambda / -expm1(-lambda);
        return nearest_double_of(
            bounded<Real>{psi, lambda_error + Real{term_units} * epsilon_of<Real>() * psi});
    }

public:
    // psi at a settled Lambda end: to the last bit where the tests in
    // extended precision place the exact end closely enough (nearly always),
    // or else those in more precision do; failing all, psi of the double end.
    template <class Profile>
    double psi_at_end(Profile profile, const double end, const bool one_sided)
    {
        if (!(end > 0.0 && std::isfinite(end))) {
            return psi_of(end);
        }
        // The span in which the settling placed the exact end, where it
        // places psi too: psi rises with Lambda no faster than 1.
        if (located_) {
            const wide lambda = located_->value;
            const wide psi = lambda / -std::expm1(-lambda);
            if (const auto nearest = nearest_double_of(
                    bounded<wide>{psi, located_->error + term_units * epsilon_of<wide>() * psi})) {
                return *nearest;
            }
        }
        if (const auto psi = psi_at_end_in<wide>(profile, end, one_sided)) {
            return *psi;
        }
        if (const auto psi =
                with_exact_theta([&] { return psi_at_end_in<wide>(profile, end, one_sided); })) {
            return *psi;
        }
        if (double_double_serves(estimates_->lambda.value.value_or(infinity))) {
            if (const auto psi = psi_at_end_in<double_double>(profile, end, one_sided)) {
                return *psi;
            }
        }
#if ALLELE_MLE_QUAD
        if (const auto psi = psi_at_end_in<quad>(profile, end, one_sided)) {
            return *psi;
        }
#endif
        if (const auto psi = psi_at_end_in<precise>(profile, end, one_sided)) {
            return *psi;
        }
        return psi_of(end);
    }

private:
    // The profile of p_j when the others carry no count: only their total
    // theta matters, and the path runs over Lambda itself. Only a complete
    // sample comes here (a partial one is unidentifiable).
    profile_point frequency_profile_alone(const std::size_t g, const double pi, double& guess)
    {
        const double z_j = data_.group(g).z;
        auto stationarity = [&](const double lambda) {
            const double carried = -std::expm1(-pi * lambda);
            return std::pair{pi * z_j / carried - data_.beta(lambda),
                             -pi * pi * z_j * std::exp(-pi * lambda) / (carried * carried) -
                                 data_.beta_slope(lambda)};
        };
        guess = stationary_point(stationarity, guess);
        if (recording_) {
            last_ = {point_kind::alone, guess, std::fabs(stationarity(guess).second)};
        }
        return {data_.log_likelihood_alone(g, wide{pi} * guess, (1.0L - pi) * guess),
                carried_rate(z_j, pi * guess) * guess};
    }

    // A point found by newton_on_path: t, the stationarity's value and
    // derivative there, and the step Newton's method would take from it.
    struct stationary_found {
        double t;
        double value;
        double slope;
        double step;
    };

    // Newton's method on a decreasing stationarity condition from guess, near
    // its zero, until the step is below tolerance of t; the last point evaluated
    // is returned, and is the last the stationarity was taken at. Should a
    // step leave (smallest_t_, largest_t) or the method not settle,
    // stationary_point finds the zero instead.
    template <class F>
    stationary_found newton_on_path(F stationarity, const double guess,
                                    const double tolerance = 1e-6) const
    {
        double t = std::clamp(guess, smallest_t_, largest_t);
        for (int step = 0; step < 12; ++step) {
            const auto [value, slope] = stationarity(t);
            if (!(slope < 0.0) || !std::isfinite(value)) {
                break;
            }
            const double move = -value / slope;
            if (std::fabs(move) <= tolerance * t) {
                return {t, value, slope, move};
            }
            const double next = t + move;
            if (!(next > smallest_t_ && next < largest_t)) {
                break;
            }
            t = next;
        }
        t = stationary_point(stationarity, guess);
        const auto [value, slope] = stationarity(t);
        return {t, value, slope, 0.0};
    }

    // The zero of a decreasing stationarity condition (value and derivative)
    // on (smallest_t_, largest_t): Newton's method from guess, or a bracketing
    // search should it fail.
    template <class F>
    [[nodiscard]] double stationary_point(F stationarity, const double guess) const
    {
        const double start = std::clamp(guess, smallest_t_, largest_t);
        std::uintmax_t iterations = max_iterations;
        try {
            const double t = boost::math::tools::newton_raphson_iterate(
                stationarity, start, smallest_t_, largest_t,
                searching_ ? search_inner_digits : inner_digits, iterations);
            if (iterations < max_iterations && t > smallest_t_ && t < largest_t) {
                // One more step: from where Newton's method stopped, it takes
                // t to the last bits.
                return t;
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the bracketing search
        }
        auto value = [&](const double t) { return stationarity(t).first; };
        const auto bracket = bracket_sign_change(value, start, 2.0);
        return bracket ? root_in(value, *bracket) : smallest_t_;
    }

    // The stationarity condition of a frequency's profile and its
    // derivative, as above, for 2^32 hosts and more: (1 - pi) largest / x +
    // pi z_j / x_j - beta, with x = 1 - exp(-t) and x_j = 1 - exp(-theta_j),
    // its terms run to n while their sum near the optimum is of the order of
    // the counts, and doubles would leave nothing of it at the largest n. So
    // each 1 / x is taken as 1 + q, the whole parts as differences of counts,
    // and a partial sample's q's as differences from q(Lambda), of the
    // others' rate with their theta beyond t, and of theta_j with the
    // others' theta: what is left has no term of the order of n.
    [[nodiscard]] std::pair<double, double> stationarity_of_many(const double t,
                                                                 const path_point& others,
                                                                 const double z_j, const double pi,
                                                                 const double largest_other) const
    {
        const double keep = 1.0 - pi;
        const double lambda = others.sum / keep;
        const double lambda_slope = others.slope / keep;
        const double left_over = hosts_left_over(z_j, pi, largest_other);
        const host_rate at_t(t);
        const host_rate at_lambda(lambda);
        const host_rate at_j(pi * lambda);
        if (!data_.partial()) {
            double value = keep * largest_other * at_t.q - left_over;
            double slope = -keep * largest_other * at_t.r;
            if (z_j > 0.0) {
                value += pi * z_j * at_j.q;
                slope -= pi * pi * z_j * at_j.r * lambda_slope;
            }
            return {value, slope};
        }
        // The slope is one for both forms of the value below.
        const double from_t =
            host_rate::difference(at_t, at_lambda, (others.beyond + pi * t) / keep);
        const double from_j = z_j > 0.0 ? host_rate::difference(at_j, at_lambda, others.sum) : 0.0;
        double slope = keep * largest_other *
                           (at_lambda.r * (others.beyond_slope + pi) / keep -
                            from_t * (1.0 + at_t.q + at_lambda.q)) +
                       left_over * at_lambda.r * lambda_slope;
        if (z_j > 0.0) {
            slope +=
                pi * z_j * lambda_slope * (keep * at_j.r - from_j * (1.0 + at_j.q + at_lambda.q));
        }
        if (lambda < 0.1) {
            // Every theta is small: the 1 / theta parts of the 1 / x, of the
            // order of n / Lambda, are taken together over the others' sum,
            // and what is left of each 1 / x is of the order of 1.
            const double whole =
                keep * (largest_other * others.beyond - (data_.n() - z_j - largest_other) * t) /
                (t * others.sum);
            double value = whole + keep * largest_other * beyond_reciprocal(t) -
                           data_.n() * beyond_reciprocal(lambda);
            if (z_j > 0.0) {
                value += pi * z_j * beyond_reciprocal(pi * lambda);
            }
            return {value, slope};
        }
        double value = keep * largest_other * from_t - left_over * (1.0 + at_lambda.q);
        if (z_j > 0.0) {
            value += pi * z_j * from_j;
        }
        return {value, slope};
    }

    // 1 / (1 - exp(-u)) - 1 / u, by its series for small u.
    static double beyond_reciprocal(const double u)
    {
        if (u < 0.1) {
            const double u2 = u * u;
            return 0.5 + u / 12.0 * (1.0 - u2 / 60.0 * (1.0 - u2 / 42.0 * (1.0 - u2 / 40.0)));
        }
        return 1.0 / -std::expm1(-u) - 1.0 / u;
    }

    // n - (1 - pi) largest - pi z_j, the hosts that the path's rates leave
    // over, from the whole differences of the counts so that no term of the
    // order of n cancels (1 - pi is exact for pi of 1/2 and more).
    [[nodiscard]] double hosts_left_over(const double z_j, const double pi,
                                         const double largest_other) const
    {
        const double n = data_.n();
        return pi >= 0.5 ? (n - z_j) + (1.0 - pi) * (z_j - largest_other)
                         : (n - largest_other) + pi * (largest_other - z_j);
    }

    // z_j / (1 - exp(-theta_j)) - beta(Lambda) in the same way, for 2^32
    // hosts and more; others_sum = Lambda - theta_j.
    [[nodiscard]] double rate_of_many(const double z_j, const double theta_j, const double lambda,
                                      const double others_sum) const
    {
        const double n = data_.n();
        const host_rate at_j(theta_j);
        if (!data_.partial()) {
            return (z_j > 0.0 ? z_j * at_j.q : 0.0) - (n - z_j);
        }
        const host_rate at_lambda(lambda);
        return (z_j > 0.0 ? z_j * host_rate::difference(at_j, at_lambda, others_sum) : 0.0) -
               (n - z_j) * (1.0 + at_lambda.q);
    }

    // z / (1 - exp(-theta)): the derivative of z ln(1 - exp(-theta)) + z theta.
    static double carried_rate(const double z, const double theta)
    {
        return z == 0.0 ? 0.0 : z / -std::expm1(-theta);
    }

    // The limit of the profile of p_j = pi, of an allele of group g, for
    // Lambda -> 0 when the counts add up to N: a multinomial log-likelihood.
    [[nodiscard]] profile_point frequency_limit_at_zero(const std::size_t g, const double pi) const
    {
        const double z_j = data_.group(g).z;
        const double others = data_.sum() - z_j;
        const wide held = z_j > 0.0 ? z_j * std::log(wide{pi}) : 0.0;
        const wide rest = data_.multinomial(
            [&]<class Real>(const Real z) { return (1 - Real{pi}) * z / others; }, g);
        return {held + rest, z_j / pi - others / (1.0 - pi)};
    }

    marker_data data_;
    std::vector<double> theta_;
    // A partial sample whose counts add up to N: a profile's best Lambda may
    // be 0. Whether their sum in double is N, and whether they themselves
    // add up to N (the two differ from 2^53 on).
    bool touches_zero_;
    bool adds_up_;
    double smallest_t_ = smallest_t(data_.n());
    double optimum_c_ = 0.0;
    double optimum_lambda_ = 0.0;
    // The sum of m z / (1 - z c) over the groups at the optimum.
    double path_weight_ = 0.0;
    // Where a frequency's search for an end starts: the half-width of an
    // interval found in the cube root of pi, over p^(-1/6) sqrt(1 - p), of
    // the last end found (0 before the first), and of each lower and upper
    // end found, by its count.
    double reach_scale_ = 0.0;
    std::array<std::map<double, double>, 2> reaches_;
    // The first secant d t / d pi of the last search for an end, from the
    // estimate, and the group it was for.
    std::optional<std::pair<std::size_t, double>> opening_rate_;

    // What the last frequency profile's point was, where recording_ asks for
    // it: on the others' path, at Lambda alone (the others without counts),
    // or at the limit Lambda -> 0; its Lambda; and how far its log-likelihood
    // may lie below the profile's.
    enum class point_kind { path, alone, at_zero };
    struct point_record {
        point_kind kind = point_kind::path;
        double lambda = 0.0;
        double curvature = 0.0;   // of the log-likelihood in Lambda
        double path_slope = 0.0;  // of the others' theta sum by t (path points)
    };
    bool recording_ = false;
    point_record last_;
    // A frequency's profile point on the others' path as the search for an
    // end left it: for which group and pi, the stationary path parameter,
    // the record and the slope in pi. The last point of the search
    // (searched_) serves the settling of the end it found (prerecorded_).
    struct recorded {
        std::size_t group;
        double pi;
        double t;
        point_record record;
        double slope;
        // The others' share x of the path and the stationarity's slope in
        // t there (0 where not taken), from which d t / d pi.
        double x;
        double by_t;
    };
    std::optional<recorded> searched_;
    std::optional<recorded> prerecorded_;
    // Whether a frequency's profile serves the search in double for an end,
    // whose drop is stationary in the inner parameter: its inner solve then
    // stops at search_inner_digits.
    bool searching_ = false;
    // Whether a profile point of the others' path gives its log-likelihood
    // measured from the interior optimum, in double.
    bool from_optimum_ = false;
    // Whether that log-likelihood may be a rough one (far from an end).
    bool rough_ = false;
    std::optional<double> rough_best_;  // the optimum's, roughly
    std::vector<double> ln_count_ = [this] {
        std::vector<double> ln(data_.size(), 0.0);
        for (std::size_t h = 0; h < data_.size(); ++h) {
            ln[h] = data_.group(h).z > 0.0 ? std::log(data_.group(h).z) : 0.0;
        }
        return ln;
    }();  // ln z of each group's count
    // The derivative of the drop by its parameter at the last exact profile.
    double drop_slope_ = 0.0;
    // Where the last settling placed the exact end, if one evaluation did:
    // the end as found there, in extended precision, and how far it may lie.
    std::optional<bounded<wide>> located_;

    const fit_result* estimates_ = nullptr;
    double level_ = DEFAULT_LEVEL;
    double smallest_cutoff_ = 0.0;  // the one-sided cut-off at level_
    std::optional<bounded<wide>> best_wide_;
    std::optional<interior_optimum> interior_;
    std::optional<interior_optimum> exact_interior_;
    // The moments of interior_'s alleles on their path (see path_moments),
    // every allele's and those of the others of the group last asked; in
    // extended precision with the sums that bound a walk by them (the walks
    // in extended precision start from interior_ alone).
    std::optional<path_moments> all_moments_;
    mutable std::optional<extended_path_moments> extended_moments_;
    // Whether a test's walk took the moments, or Lambda's path from the
    // optimum, whose bounds are the wider; and whether the tests now walk
    // without them (see side_at).
    mutable bool walked_wide_ = false;
    bool walk_tightly_ = false;
    mutable moment_bounds moment_bounds_;
    std::optional<others_moments> others_moments_;
    mutable std::optional<bounded<wide>> wide_root_;  // a partial sample's Lambda
    mutable std::optional<double_double_optimum> double_double_optimum_;
    bool exact_theta_ = false;  // the tests measure from exact_interior()
    // What the count of the optimum's rounding added to the last test's
    // bound in extended precision.
    wide optimum_rounding_ = 0;
    std::optional<bounded<precise>> best_precise_;
    std::optional<bounded<finest>> best_finest_;
    std::optional<bounded<double_double>> best_double_double_;
#if ALLELE_MLE_QUAD
    std::optional<bounded<quad>> best_quad_;
#endif
};

// The largest log-likelihood the data reach (its supremum where Lambda is 0
// or infinite), given their estimates, measured from the current origin.
wide best_log_likelihood_from_origin(fitter& fitting, const fit_result& estimates)
{
    switch (estimates.status) {
    case fit_status::ok: {
        std::vector<double> theta(fitting.data().size());
        fitting.fill_optimum(*estimates.lambda.value, theta);
        return fitting.data().log_likelihood(theta);
    }
    case fit_status::lambda_zero:
        return fitting.data().partial() ? fitting.limit_at_zero() : 0.0;
    case fit_status::lambda_infinite:
        return fitting.limit_at_infinity();
    case fit_status::unidentifiable:
        return 0.0;  // the log-likelihood is 0 for every Lambda
    }
    return 0.0;
}

// The same, and where log-likelihoods are worked out in forty digits, the
// origin they are measured from moved to it, so that they stay small.
wide best_log_likelihood(fitter& fitting, const fit_result& estimates)
{
    fitting.set_extended(true);  // the interval ends' last bits are measured from it
    wide best = best_log_likelihood_from_origin(fitting, estimates);
    if (fitting.data().precise_terms()) {
        fitting.set_origin(best);
        best = best_log_likelihood_from_origin(fitting, estimates);
    }
    fitting.set_extended(false);
    return best;
}

}  // namespace

fit_detail::midpoint_excess fit_detail::frequency_midpoint_excess(
    const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts,
    const std::size_t j, const double level, const double x, const double direction)
{
    fit_result result = optimum_estimates(model, n, counts);  // checks the data
    if (result.status != fit_status::ok || j >= counts.size() || counts.size() < 2 ||
        !(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument(
            "a midpoint test is taken for one of two alleles or more of an interior optimum");
    }
    fitter fitting(model, n, counts);
    fitting.settle_estimates(result);
    best_log_likelihood(fitting, result);  // and the origin it is measured from
    fitting.settle_against(result, level);
    fitting.start_at(*result.lambda.value);
    const std::size_t g = fitting.data().group_of(j);
    return {fitting.frequency_excess<wide>(g, x, direction),
            fitting.frequency_excess<precise>(g, x, direction)};
}

void fit_detail::settle_estimates(const sample_model model, const std::int64_t n,
                                  std::span<const std::int64_t> counts, fit_result& result)
{
    const fitter fitting(model, n, counts);
    fitting.settle_estimates(result);
}

double profile_drop_lambda(const sample_model model, const std::int64_t n,
                           std::span<const std::int64_t> counts, const double lambda)
{
    if (!(lambda > 0.0 && std::isfinite(lambda))) {
        throw std::invalid_argument("the profile of Lambda is taken at a positive, finite Lambda");
    }
    const fit_result estimates = fit_estimates(model, n, counts);  // checks the data
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, estimates);
    if (fitting.data().largest() == 0.0) {
        return static_cast<double>(best + fitting.data().n() * lambda);  // l = -M Lambda
    }
    fitting.set_extended(true);  // a drop to the last bits its double can hold
    return static_cast<double>(best - fitting.lambda_path(fitting.t_for_lambda(lambda)).second);
}

double profile_drop_frequency(const sample_model model, const std::int64_t n,
                              std::span<const std::int64_t> counts, const std::size_t j,
                              const double pi)
{
    const fit_result estimates = fit_estimates(model, n, counts);  // checks the data
    if (j >= counts.size() || !(pi > 0.0 && pi < 1.0) || !estimates.frequencies[j].value ||
        counts.size() < 2 || estimates.status == fit_status::unidentifiable) {
        throw std::invalid_argument(
            "a frequency's profile is taken at 0 < pi < 1, for one of two alleles or more whose "
            "frequencies the data can estimate");
    }
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, estimates);
    fitting.start_at(estimates.lambda.value.value_or(0.0));
    const std::size_t g = fitting.data().group_of(j);
    double guess = fitting.start_for(g);
    fitting.set_extended(true);
    return static_cast<double>(best - fitting.frequency_profile(g, pi, guess).log_likelihood);
}

fit_result fit(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts,
               const double level)
{
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the confidence level must lie between 0 and 1");
    }
    // The estimates are settled by the fitter of the intervals, which keeps
    // what the settling works out in quadruple precision for their tests.
    fit_result result = optimum_estimates(model, n, counts);  // checks the data
    fitter fitting(model, n, counts);
    if (result.status == fit_status::ok) {
        fitting.settle_estimates(result);
    }
    const wide best = best_log_likelihood(fitting, result);
    const wide full_two_sided = wide_cutoff(level, false);
    const auto two_sided = static_cast<double>(full_two_sided);
    const auto one_sided = static_cast<double>(wide_cutoff(level, true));
    // The Lambda profile is followed through t, the largest count's theta,
    // its log-likelihood in extended precision for the ends' last bits; each
    // end found is then settled to its last bit.
    fitting.set_extended(true);
    fitting.settle_against(result, level);
    auto lambda_drop = [&](const double t) {
        return static_cast<double>(best - fitting.lambda_path(t).second);
    };
    auto lambda_at = [&](const double t) {
        return t == 0.0 || std::isinf(t) ? t : fitting.lambda_at(t);
    };
    // Each Lambda end settled to its last bit, and psi at the exact end.
    auto settled_lambda = [&](const double t, const double rising, const double inner,
                              const double outer, const bool one) {
        const double found = lambda_at(t);
        if (!(found > 0.0 && std::isfinite(found))) {
            return std::pair{found, psi_of(found)};
        }
        double hint = t;
        auto profile = [&](const auto& lambda) {
            return fitting.exact_lambda_profile(lambda, hint);
        };
        const double end = fitting.settle(profile, found, rising, inner, outer, one);
        return std::pair{end, fitting.psi_at_end(profile, end, one)};
    };
    auto set_lambda_interval = [&](const std::pair<double, double> lower,
                                   const std::pair<double, double> upper) {
        result.lambda.lower = lower.first;
        result.lambda.upper = upper.first;
        result.psi.lower = lower.second;
        result.psi.upper = upper.second;
    };
    const std::pair zero{0.0, 1.0};
    const std::pair unbounded{infinity, infinity};

    switch (result.status) {
    case fit_status::unidentifiable:
        set_lambda_interval(zero, unbounded);
        return result;
    case fit_status::lambda_infinite: {
        if (one_sided == 0.0) {
            // At level 1/2 the one-sided cut-off is 0, which only the
            // supremum itself reaches.
            set_lambda_interval(unbounded, unbounded);
            return result;
        }
        auto excess = [&](const double t) { return lambda_drop(t) - one_sided; };
        const auto bracket = bracket_sign_change(excess, 1.0, 2.0);
        set_lambda_interval(
            bracket ? settled_lambda(root_in(excess, *bracket), -1.0, infinity, 0.0, true) : zero,
            unbounded);
        return result;
    }
    case fit_status::lambda_zero:
        if (model == sample_model::complete) {
            // l = -M Lambda: the end is the cut-off over M, and psi is
            // taken at that exact end, not at the double nearest it.
            const precise lambda = exact_cutoff<precise>(level, true) / precise{fitting.data().n()};
            const auto end = nearest_double_of(bounded<precise>{lambda, 4 * epsilon_of<precise>()});
            const double upper = end.value_or(one_sided / fitting.data().n());
            std::optional<double> psi{1.0};
            if (lambda > 0) {
                const precise exact_psi = lambda / -expm1(-lambda);
                psi = nearest_double_of(
                    bounded<precise>{exact_psi, term_units * epsilon_of<precise>() * exact_psi});
            }
            set_lambda_interval(zero, {upper, psi.value_or(psi_of(upper))});
            return result;
        }
        if (one_sided == 0.0) {
            set_lambda_interval(zero, zero);  // as for Lambda = infinity above
            break;
        }
        set_lambda_interval(
            zero, settled_lambda(end_beyond(lambda_drop, smallest_t(fitting.data().n()), one_sided),
                                 1.0, 0.0, infinity, true));
        break;
    case fit_status::ok: {
        const double estimate = *result.lambda.value;
        const double t_hat = fitting.t_for_estimate(estimate);
        const std::optional<double> lower_t = fitting.lambda_end(t_hat, -1.0, two_sided);
        const std::optional<double> upper_t = fitting.lambda_end(t_hat, 1.0, two_sided);
        set_lambda_interval(
            settled_lambda(lower_t ? *lower_t : end_toward(lambda_drop, t_hat, 0.0, two_sided),
                           -1.0, estimate, 0.0, false),
            settled_lambda(upper_t ? *upper_t : end_beyond(lambda_drop, t_hat, two_sided), 1.0,
                           estimate, infinity, false));
        break;
    }
    }

    fitting.set_extended(false);
    if (counts.size() == 1) {
        result.frequencies[0].lower = 1.0;  // a single allele's frequency is 1
        result.frequencies[0].upper = 1.0;
        return result;
    }
    // Alleles with equal counts have equal frequencies and intervals: each
    // group's are worked out at its first allele and copied to the others.
    fitting.start_at(*result.lambda.value);
    std::vector<const estimate*> done(fitting.data().size(), nullptr);
    for (std::size_t j = 0; j < counts.size(); ++j) {
        estimate& p = result.frequencies[j];
        const std::size_t g = fitting.data().group_of(j);
        if (done[g] != nullptr) {
            p = *done[g];
            continue;
        }
        double guess = fitting.start_for(g);
        auto profile = [&](const auto& pi) {
            return fitting.exact_frequency_profile(g, pi, guess);
        };
        auto settled = [&](const double bound) {
            // The search leaves guess where it ended, near the end's own.
            const double found =
                fitting.frequency_end(g, *p.value, bound, best, full_two_sided, guess);
            return fitting.settle(profile, found, bound > *p.value ? 1.0 : -1.0, *p.value, bound,
                                  false);
        };
        p.lower = counts[j] == 0 ? 0.0 : settled(0.0);
        p.upper = *p.value == 1.0 ? 1.0 : settled(1.0);
        done[g] = &p;
    }
    return result;
}

}  // namespace allele_mle
