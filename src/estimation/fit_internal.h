// What the fit's files share: the optimum's form of the theta, the status of
// a data set, and one data set's log-likelihood and profile path. Internal to
// the fit; the public header is fit.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fit.h"
#include "fit_numerics.h"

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

// Lambda / (1 - exp(-Lambda)), the mean number of infections per infected
// host: 1 at Lambda = 0 and infinite with Lambda.
double psi_of(double lambda);

// The status of data that pass check_data.
fit_status status_of(sample_model model, std::int64_t n, std::span<const std::int64_t> counts);

// A point of a profile: the log-likelihood and its derivative by the
// profiled parameter.
struct profile_point {
    wide log_likelihood = 0.0;
    double slope = 0.0;
};

// A point of a profile path: the sum of the theta on it and its derivative
// by the path parameter.
struct path_point {
    double sum = 0.0;
    double slope = 0.0;
};

// One data set, its counts as doubles (exact up to MAX_HOSTS).
class marker_data {
public:
    marker_data(const sample_model model, const std::int64_t n,
                std::span<const std::int64_t> counts)
        : partial_(model == sample_model::partial), n_(static_cast<double>(n)), z_(counts.size())
    {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            z_[i] = static_cast<double>(counts[i]);
            sum_ += z_[i];
        }
    }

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
    [[nodiscard]] std::size_t size() const
    {
        return z_.size();
    }
    [[nodiscard]] double count(const std::size_t i) const
    {
        return z_[i];
    }

    // The largest count but the one at skip (none: of all).
    [[nodiscard]] double largest(const std::size_t skip = none) const
    {
        double largest = 0.0;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            if (i != skip) {
                largest = std::max(largest, z_[i]);
            }
        }
        return largest;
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

    // The log-likelihood at theta. Its terms grow with n, and from ten
    // thousand hosts on they are summed in extended precision, so that the
    // difference of two log-likelihoods stays exact to far below 1e-9.
    [[nodiscard]] wide log_likelihood(std::span<const double> theta) const
    {
        return n_ < 1e4 ? log_likelihood_in<double>(theta) : log_likelihood_in<wide>(theta);
    }

    template <class Real>
    [[nodiscard]] Real log_likelihood_in(std::span<const double> theta) const
    {
        Real sum = 0.0;
        Real lambda = 0.0;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            sum += term<Real>(z_[i], theta[i]);
            lambda += theta[i];
        }
        if (partial_) {
            sum -= n_ * log_carried<Real>(lambda);
        }
        return sum;
    }

    // The others' theta on the path of the counts but skip's, at t, in theta
    // (theta[skip] is left as it is); returns their sum and the sum's
    // derivative by t.
    path_point fill_path(const double t, const double largest, const std::size_t skip,
                         std::span<double> theta) const
    {
        const double x = -std::expm1(-t);
        const double rest = std::exp(-t);  // 1 - x, without the rounding
        path_point point;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            if (i == skip) {
                continue;
            }
            if (z_[i] == largest) {
                theta[i] = t;
                point.slope += 1.0;
            } else {
                const double r = z_[i] / largest;
                const double lacking = (largest - z_[i]) / largest;
                theta[i] = minus_log_lacking(r, lacking, x, rest);
                point.slope += r * rest / (lacking + r * rest);
            }
            point.sum += theta[i];
        }
        return point;
    }

private:
    template <class Real>
    [[nodiscard]] Real term(const double z, const double theta) const
    {
        if (z == 0.0) {
            return -Real{n_} * theta;
        }
        const Real carried = z * log_carried<Real>(theta);
        return z == n_ ? carried
                       : carried - Real{n_ - z} * theta;  // theta may be infinite at z = n
    }

    bool partial_;
    double n_;
    std::vector<double> z_;
    double sum_ = 0.0;
};

}  // namespace allele_mle::fit_detail
