// What the fit's files share: the optimum's form of the theta, the status of
// a data set, and one data set's log-likelihood and profile path. Internal to
// the fit; the public header is fit.h.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fit.h"
#include "fit_numerics.h"
#include "fit_rounding.h"

namespace allele_mle::fit_detail {

// The optimum's form, theta_j = -ln(1 - (z_j / n) x): x = 1 for a complete
// sample, x = 1 - exp(-Lambda) for a partial one, and rest = 1 - x.
struct optimum_form {
    optimum_form(const bool partial, const double lambda)
        : x(partial ? -std::expm1(-lambda) : 1.0), rest(partial ? std::exp(-lambda) : 0.0)
    {
    }

    [[nodiscard]] double theta(const double z, const double n) const
    {
        return share_theta(z, n, x, rest);
    }

    double x;
    double rest;
};

// Alleles with one count, which share their theta everywhere the fit looks.
struct count_group {
    double z = 0.0;  // the count
    double m = 0.0;  // how many alleles have it
};

// The counts gathered into groups of equal counts, in increasing order of
// the count; group_of is filled with the group of each allele.
std::vector<count_group> count_groups(std::span<const std::int64_t> counts,
                                      std::vector<std::size_t>& group_of);

// The root of g(Lambda) = Lambda + sum_j ln(1 - (z_j / N)(1 - exp(-Lambda)))
// again for a small Lambda (below 0.1), from a first estimate, through the
// series in 1 - exp(-Lambda) that keeps every digit there; groups are the
// counts' groups.
double small_lambda_root(std::int64_t N, std::span<const std::int64_t> counts,
                         std::span<const count_group> groups, double lambda);

// Lambda / (1 - exp(-Lambda)), the mean number of infections per infected
// host: 1 at Lambda = 0 and infinite with Lambda.
double psi_of(double lambda);

// likelihood_cutoff in extended precision, to which the interval ends are
// found.
wide wide_cutoff(double level, bool one_sided);

// The estimates of data that pass check_data (else it throws
// std::invalid_argument), an interior optimum's found to within a few units
// in their last place: fit_estimates without settling them.
fit_result optimum_estimates(sample_model model, std::int64_t n,
                             std::span<const std::int64_t> counts);

// The estimates of an interior optimum, found to within a few units in their
// last place, settled to the double nearest each exact value.
void settle_estimates(sample_model model, std::int64_t n, std::span<const std::int64_t> counts,
                      fit_result& result);

// The drop of allele j's profile less the cut-off of a two-sided interval at
// level, at the midpoint between x and its neighbour towards direction (+1
// or -1), as the tests of the interval ends work it out in extended
// precision and in forty digits, each with its bound, which must hold. For
// an interior optimum (status ok) and two alleles or more; else it throws
// std::invalid_argument.
struct midpoint_excess {
    bounded<wide> extended;
    bounded<precise> forty_digits;
};
midpoint_excess frequency_midpoint_excess(sample_model model, std::int64_t n,
                                          std::span<const std::int64_t> counts, std::size_t j,
                                          double level, double x, double direction);

// The status of data that pass check_data.
fit_status status_of(sample_model model, std::int64_t n, std::span<const std::int64_t> counts);

// A point of a profile: the log-likelihood and its derivative by the
// profiled parameter.
struct profile_point {
    wide log_likelihood = 0.0;
    double slope = 0.0;
};

// A point of a profile path: the sum of the theta on it and its derivative
// by the path parameter, and both again without one allele of the largest
// count, whose theta is the path parameter itself: beyond = sum - t to its
// last bits, where the other theta are far below t (worked out only from
// 2^32 hosts on, where they are read; 0 below). Also x = 1 - exp(-t) and
// rest = exp(-t) at its parameter t, which the path's theta were taken
// from.
struct path_point {
    double sum = 0.0;
    double slope = 0.0;
    double beyond = 0.0;
    double beyond_slope = 0.0;
    double x = 0.0;
    double rest = 0.0;
};

// One data set, its counts as doubles (exact up to MAX_HOSTS), gathered into
// groups of equal counts in increasing order. Every sum runs over the groups
// in that order, so that no number depends on the order of the alleles, and
// each distinct count is worked out once.
//
// A frequency's profile sets one allele apart from its group: held names
// that group (none: no allele is set apart), whose other alleles stay on the
// path.
class marker_data {
public:
    marker_data(sample_model model, std::int64_t n, std::span<const std::int64_t> counts);

    [[nodiscard]] bool partial() const
    {
        return partial_;
    }
    [[nodiscard]] double n() const
    {
        return n_;
    }
    [[nodiscard]] double sum() const
    {
        return sum_;
    }
    // The number of groups.
    [[nodiscard]] std::size_t size() const
    {
        return groups_.size();
    }
    [[nodiscard]] const count_group& group(const std::size_t g) const
    {
        return groups_[g];
    }
    // The group of the allele at index j of the counts.
    [[nodiscard]] std::size_t group_of(const std::size_t j) const
    {
        return group_of_[j];
    }
    // How many alleles of group g stay on the path with one of held's set apart.
    [[nodiscard]] double others_in(const std::size_t g, const std::size_t held) const
    {
        return g == held ? groups_[g].m - 1.0 : groups_[g].m;
    }

    // The largest count with one allele of held set apart (none: of all).
    [[nodiscard]] double largest(const std::size_t held = none) const
    {
        for (std::size_t g = groups_.size(); g-- > 0;) {
            if (others_in(g, held) > 0.0) {
                return groups_[g].z;
            }
        }
        return 0.0;
    }

    // The derivative of the model's host term by Lambda, taken with the sign
    // that makes 1/c - beta the slope of the log-likelihood on the path.
    [[nodiscard]] double beta(const double lambda) const
    {
        return partial_ ? n_ / -std::expm1(-lambda) : n_;
    }

    // The derivative of beta by Lambda.
    [[nodiscard]] double beta_slope(const double lambda) const
    {
        if (!partial_) {
            return 0.0;
        }
        const double infected = -std::expm1(-lambda);
        return -n_ * std::exp(-lambda) / (infected * infected);
    }

    // Whether log-likelihoods are worked out in forty digits and measured
    // from an origin near the largest: from 2^32 hosts on, where extended
    // precision would leave the difference of two of them uncertain by more
    // than 1e-8.
    [[nodiscard]] bool precise_terms() const
    {
        return precise_terms_;
    }

    // Where log-likelihoods are measured from (0 unless precise_terms).
    void set_origin(const wide origin)
    {
        origin_ = precise{origin};
    }

    // A log-likelihood worked out in forty digits, measured from the origin.
    [[nodiscard]] wide measured(const precise& value) const
    {
        return static_cast<wide>(value - origin_);
    }

    // Whether log-likelihoods of fewer than ten thousand hosts are worked out
    // in extended precision too, as an interval end's last bits need.
    void set_extended(const bool extended)
    {
        extended_ = extended;
    }

    // The log-likelihood with every allele of group g at theta[g], but one of
    // held's at held_theta. Its terms grow with n: from ten thousand hosts on
    // they are summed in extended precision, and from 2^32 on in forty
    // digits, so that the difference of two log-likelihoods stays exact to far
    // below 1e-9.
    [[nodiscard]] wide log_likelihood(std::span<const double> theta, const std::size_t held = none,
                                      const wide held_theta = 0.0) const
    {
        if (precise_terms_) {
            return measured(log_likelihood_in<precise>(theta, held, held_theta));
        }
        if (n_ < 1e4 && !extended_) {
            return log_likelihood_in<double>(theta, held, held_theta);
        }
        return log_likelihood_in<wide>(theta, held, held_theta);
    }

    // sum over the groups of m z ln(z share) for z > 0, with one allele of
    // held set apart (none: none), measured from the origin: a multinomial
    // log-likelihood.
    template <class Share>
    [[nodiscard]] wide multinomial(Share share, const std::size_t held = none) const
    {
        auto sum_in = [&]<class Real>(Real /*type*/) {
            exact_sum<Real> sum;
            for (std::size_t g = 0; g < groups_.size(); ++g) {
                const auto [z, m] = groups_[g];
                if (const double others = others_in(g, held); others > 0.0 && z > 0.0) {
                    using std::log;
                    sum.add(others, z * log(share(Real{z})));
                }
            }
            return sum.value();
        };
        return precise_terms_ ? measured(sum_in(precise{})) : sum_in(wide{});
    }

    // The log-likelihood of a complete sample with one allele of held at
    // held_theta and the alleles of count 0 at rest_theta together.
    [[nodiscard]] wide log_likelihood_alone(const std::size_t held, const wide held_theta,
                                            const wide rest_theta) const
    {
        if (precise_terms_) {
            return measured(term<precise>(groups_[held].z, precise{held_theta}) +
                            term<precise>(0.0, precise{rest_theta}));
        }
        if (n_ < 1e4 && !extended_) {
            return term<double>(groups_[held].z, static_cast<double>(held_theta)) +
                   term<double>(0.0, static_cast<double>(rest_theta));
        }
        return term<wide>(groups_[held].z, held_theta) + term<wide>(0.0, rest_theta);
    }

    // The theta on the path at t of the alleles but the one of held set
    // apart, into theta (by group; a group left empty keeps its entry);
    // returns their sum and the sum's derivative by t.
    path_point fill_path(double t, double largest, std::size_t held, std::span<double> theta) const;

private:
    template <class Real>
    [[nodiscard]] Real log_likelihood_in(std::span<const double> theta, const std::size_t held,
                                         const wide held_theta) const
    {
        exact_sum<Real> sum;
        exact_sum<Real> lambda;
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            if (g == held) {
                sum.add(term<Real>(groups_[g].z, static_cast<Real>(held_theta)));
                lambda.add(static_cast<Real>(held_theta));
            }
            if (const double m = others_in(g, held); m > 0.0) {
                sum.add(m, term<Real>(groups_[g].z, Real{theta[g]}));
                lambda.add(m, theta[g]);
            }
        }
        if (partial_) {
            sum.add(-(n_ * log_carried(lambda.value())));
        }
        return sum.value();
    }

    template <class Real>
    [[nodiscard]] Real term(const double z, const Real& theta) const
    {
        if (z == 0.0) {
            return -Real{n_} * theta;
        }
        const Real carried = z * log_carried(theta);
        return z == n_ ? carried
                       : carried - Real{n_ - z} * theta;  // theta may be infinite at z = n
    }

    // Each group's count over a path's largest count, r = z / largest, and
    // 1 - r = (largest - z) / largest, for the two largest counts a path
    // can have (every pass over a path reads them).
    struct path_shares {
        double largest = 0.0;
        std::vector<double> r;
        std::vector<double> lacking;
    };
    [[nodiscard]] path_shares shares_for(double largest) const;

    bool partial_;
    double n_;
    bool precise_terms_ = n_ >= 4294967296.0;
    bool extended_ = false;
    precise origin_ = 0;
    std::vector<std::size_t> group_of_;  // filled as groups_ is made
    std::vector<count_group> groups_;
    double sum_ = 0.0;
    std::array<path_shares, 2> shares_;  // the largest count's, the next's
};

}  // namespace allele_mle::fit_detail
