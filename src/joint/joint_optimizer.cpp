#include "joint_optimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "in_parallel.h"
#include "run_options.h"

namespace allele_mle::joint {
namespace {

// The extrapolation's vectors, over Lambda (unless held) and every p_lj.
double squared_norm(const parameters& a, const parameters& b, bool with_lambda)
{
    double sum = with_lambda ? (a.lambda - b.lambda) * (a.lambda - b.lambda) : 0.0;
    for (std::size_t l = 0; l < a.p.size(); ++l) {
        for (std::size_t j = 0; j < a.p[l].size(); ++j) {
            const double d = a.p[l][j] - b.p[l][j];
            sum += d * d;
        }
    }
    return sum;
}

// The largest move of a parameter relative to its value.
double largest_move(const parameters& a, const parameters& b)
{
    double move = std::abs(a.lambda - b.lambda) / std::max(std::abs(b.lambda), 1e-300);
    for (std::size_t l = 0; l < a.p.size(); ++l) {
        for (std::size_t j = 0; j < a.p[l].size(); ++j) {
            if (b.p[l][j] > 0.0) {
                move = std::max(move, std::abs(a.p[l][j] - b.p[l][j]) / b.p[l][j]);
            }
        }
    }
    return move;
}

// x - 2 a r + a^2 v for x, F(x) = x1, F(F(x)) = x2; nothing if it leaves
// the parameter space.
std::optional<parameters> extrapolate(const parameters& x, const parameters& x1,
                                      const parameters& x2, double a)
{
    const auto at = [a](double v0, double v1, double v2) {
        const double r = v1 - v0;
        const double v = v2 - 2.0 * v1 + v0;
        return v0 - 2.0 * a * r + a * a * v;
    };
    parameters out = x;
    out.lambda = at(x.lambda, x1.lambda, x2.lambda);
    if (!(out.lambda > 0.0) || !std::isfinite(out.lambda)) {
        return std::nullopt;
    }
    for (std::size_t l = 0; l < x.p.size(); ++l) {
        double total = 0.0;
        for (std::size_t j = 0; j < x.p[l].size(); ++j) {
            double& value = out.p[l][j];
            value = x2.p[l][j] == 0.0 ? 0.0 : at(x.p[l][j], x1.p[l][j], x2.p[l][j]);
            if (value < 0.0 || (value == 0.0 && x2.p[l][j] > 0.0)) {
                return std::nullopt;
            }
            total += value;
        }
        for (double& value : out.p[l]) {
            value /= total;
        }
    }
    return out;
}

}  // namespace

parameters joint_optimizer::step(const parameters& x, const bool hold_lambda,
                                 const std::optional<held_frequency>& held, double& at_x)
{
    const evaluation e = likelihood_.evaluate(x.lambda, x.p, true);
    at_x = e.log_likelihood;
    const grouped_data& data = likelihood_.data();
    parameters next = x;
    if (!hold_lambda) {
        const double mean = e.infections / data.samples;
        next.lambda = data.partial ? lambda_of_psi(mean) : mean;
        if (!(next.lambda > 0.0)) {
            next.lambda = x.lambda * 1e-3;  // the optimum lies at 0: keep Lambda positive
        }
    }
    for (std::size_t l = 0; l < x.p.size(); ++l) {
        const std::vector<double>& draws = e.draws[l];
        double total = 0.0;
        for (std::size_t j = 0; j < draws.size(); ++j) {
            if (!(held && held->marker == l && held->allele == j)) {
                total += draws[j];
            }
        }
        if (!(total > 0.0)) {
            continue;  // no infection typed at this marker
        }
        const double share = held && held->marker == l ? 1.0 - held->value : 1.0;
        for (std::size_t j = 0; j < draws.size(); ++j) {
            next.p[l][j] = held && held->marker == l && held->allele == j
                               ? held->value
                               : share * draws[j] / total;
        }
    }
    return next;
}

maximum joint_optimizer::maximize(parameters start, const bool hold_lambda,
                                  std::optional<held_frequency> held, const double tolerance,
                                  const double lambda_cap, const int rounds)
{
    if (held) {
        // Start on the constraint: the marker's other alleles scaled.
        std::vector<double>& p = start.p[held->marker];
        const double others = 1.0 - p[held->allele];
        for (std::size_t j = 0; j < p.size(); ++j) {
            p[j] = j == held->allele ? held->value : p[j] * (1.0 - held->value) / others;
        }
    }
    parameters x = std::move(start);
    double at_x = 0.0;
    for (int round = 0; round < rounds; ++round) {
        stop_point(stop_);
        double at_x1 = 0.0;
        const parameters x1 = step(x, hold_lambda, held, at_x);
        if (largest_move(x1, x) <= tolerance) {
            return {x1, likelihood_.evaluate(x1.lambda, x1.p, false).log_likelihood};
        }
        const parameters x2 = step(x1, hold_lambda, held, at_x1);
        if (x2.lambda > lambda_cap) {
            return {x2, at_x1};
        }
        const double r = squared_norm(x1, x, !hold_lambda);
        parameters v = x2;
        v.lambda = x2.lambda - 2.0 * x1.lambda + x.lambda;
        double vv = 0.0;
        {
            // |F(F(x)) - 2 F(x) + x|^2
            double sum = hold_lambda ? 0.0 : v.lambda * v.lambda;
            for (std::size_t l = 0; l < x.p.size(); ++l) {
                for (std::size_t j = 0; j < x.p[l].size(); ++j) {
                    const double d = x2.p[l][j] - 2.0 * x1.p[l][j] + x.p[l][j];
                    sum += d * d;
                }
            }
            vv = sum;
        }
        double a = vv > 0.0 ? -std::sqrt(r / vv) : -1.0;
        a = std::min(a, -1.0);
        parameters next = x2;
        for (int tries = 0; tries < 8 && a < -1.0; ++tries) {
            if (auto trial = extrapolate(x, x1, x2, a)) {
                double at_trial = 0.0;
                try {
                    parameters stabilised = step(*trial, hold_lambda, held, at_trial);
                    if (at_trial >= at_x1 - 1e-12 * std::abs(at_x1)) {
                        next = std::move(stabilised);
                        break;
                    }
                } catch (const std::domain_error&) {
                    // too far out: shorten the step
                }
            }
            a = (a - 1.0) / 2.0;
        }
        if (held) {
            next.p[held->marker][held->allele] = held->value;
        }
        x = std::move(next);
        if (x.lambda > lambda_cap) {
            return {x, at_x1};
        }
    }
    return {x, likelihood_.evaluate(x.lambda, x.p, false).log_likelihood};
}

}  // namespace allele_mle::joint

namespace allele_mle::joint {

// The profiles' quasi-Newton maximiser.
//
// Its coordinates: Lambda, and for each marker the frequencies of the
// alleles with p > 0 at the optimum but the largest, the marker's reference,
// which takes up what the others leave: a step y moves p_lj by y_lj and the
// reference by -sum_j y_lj. (Alleles at 0 stay there: nothing draws them.)
// The gradient comes from the E step, by Fisher's identity:
//   d l / d Lambda = sum_i E[m_i] / Lambda - n   (- n / (e^Lambda - 1) partial)
//   d l / d p_lj   = (expected draws of j at l) / p_lj,
// the reduced one less the reference's. The curvature at the optimum is
// taken once, by forward differences of that gradient; its inverse W starts
// each profile, and BFGS updates from the gradients met refine it along the
// way. With the constraint a.x = c (Lambda, a frequency, or the reference's
// frequency, fixed), each step maximises the quadratic model on the
// constraint:
//   delta = W g - W a (a' W g) / (a' W a),
// and the start, from the previous point of the same profile, moves along
// W a by the change of c: the path of the profile under the quadratic model.
// A step is halved until it stays inside the parameter space and raises the
// log-likelihood (Armijo's rule); the search stops where the rise it
// predicts, g' delta, is below 1e-13 (or a larger `rise` the caller allows:
// a point far from an interval's end needs less). Where it cannot go on (a curvature
// that is not negative, no convergence in 100 steps, a sum over m too long),
// the caller falls back on EM.
class profile_newton {
public:
    explicit profile_newton(joint_likelihood& likelihood) : likelihood_(likelihood)
    {
    }
    // Another's prepared steps, on a likelihood of the same data.
    profile_newton(const profile_newton& other, joint_likelihood& likelihood)
        : likelihood_(likelihood),
          size_(other.size_),
          coordinates_(other.coordinates_),
          reference_(other.reference_),
          index_(other.index_),
          inverse_(other.inverse_),
          working_(other.inverse_)
    {
    }

    bool prepare(const parameters& optimum, const run_options& run);

    void restart()
    {
        working_ = inverse_;
    }

    std::optional<maximum> maximize(const parameters& from, bool hold_lambda, double lambda,
                                    const std::optional<held_frequency>& held, double lambda_cap,
                                    double rise);

    std::optional<double> standard_error(bool of_lambda,
                                         const std::optional<held_frequency>& of) const
    {
        const std::vector<double> a = constraint(of_lambda, of);
        if (a.empty()) {
            return std::nullopt;
        }
        const std::vector<double> wa = times(inverse_, a);
        const double variance = dot(a, wa);
        return variance > 0.0 ? std::optional<double>(std::sqrt(variance)) : std::nullopt;
    }

private:
    struct point {
        parameters at;
        double log_likelihood = 0.0;
        std::vector<double> gradient;
    };

    static double dot(const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            sum += a[i] * b[i];
        }
        return sum;
    }
    std::vector<double> times(const std::vector<double>& matrix, const std::vector<double>& v) const
    {
        std::vector<double> out(size_, 0.0);
        for (std::size_t i = 0; i < size_; ++i) {
            double sum = 0.0;
            const double* row = matrix.data() + i * size_;
            for (std::size_t k = 0; k < size_; ++k) {
                sum += row[k] * v[k];
            }
            out[i] = sum;
        }
        return out;
    }

    bool gradient_at(const parameters& x, point& out)
    {
        return gradient_at(likelihood_, x, out);
    }
    bool gradient_at(joint_likelihood& likelihood, const parameters& x, point& out) const;
    void move(parameters& x, const std::vector<double>& delta, double t) const;
    bool inside(const parameters& x, double lambda_cap) const;
    std::vector<double> constraint(bool hold_lambda,
                                   const std::optional<held_frequency>& held) const;
    static void enforce(parameters& x, bool hold_lambda, double lambda,
                        const std::optional<held_frequency>& held);

    joint_likelihood& likelihood_;
    std::size_t size_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> coordinates_;  // (marker, allele) of 1 ..
    std::vector<std::size_t> reference_;                            // per marker, or SIZE_MAX
    std::vector<std::vector<std::size_t>> index_;  // per marker and allele; 0: not a coordinate
    std::vector<double> inverse_;                  // the optimum's, size_ x size_
    std::vector<double> working_;
};

namespace {

// Above this many coordinates the profiles use EM: the dense curvature's
// four d x d matrices (32 MB at 1000) and its d E steps are too dear. Below
// it they pay: 24 markers of 20 alleles (457 coordinates), 300 samples,
// take 33 s with them, 133 s by EM.
constexpr std::size_t MOST_NEWTON_COORDINATES = 1000;
constexpr double NEWTON_GAIN = 1e-13;
constexpr int NEWTON_STEPS = 100;

}  // namespace

bool profile_newton::gradient_at(joint_likelihood& likelihood, const parameters& x,
                                 point& out) const
{
    evaluation e;
    try {
        e = likelihood.evaluate(x.lambda, x.p, true);
    } catch (const std::domain_error&) {
        return false;
    }
    const grouped_data& data = likelihood.data();
    out.at = x;
    out.log_likelihood = e.log_likelihood;
    out.gradient.assign(size_, 0.0);
    double slope = e.infections / x.lambda - data.samples;
    if (data.partial) {
        slope -= data.samples / std::expm1(x.lambda);
    }
    out.gradient[0] = slope;
    for (std::size_t i = 1; i < size_; ++i) {
        const auto [l, j] = coordinates_[i - 1];
        const std::size_t r = reference_[l];
        out.gradient[i] = e.draws[l][j] / x.p[l][j] - e.draws[l][r] / x.p[l][r];
    }
    return std::isfinite(e.log_likelihood);
}

void profile_newton::move(parameters& x, const std::vector<double>& delta, const double t) const
{
    x.lambda += t * delta[0];
    for (std::size_t i = 1; i < size_; ++i) {
        const auto [l, j] = coordinates_[i - 1];
        x.p[l][j] += t * delta[i];
        x.p[l][reference_[l]] -= t * delta[i];
    }
}

bool profile_newton::inside(const parameters& x, const double lambda_cap) const
{
    if (!(x.lambda > 0.0 && x.lambda <= lambda_cap)) {
        return false;
    }
    for (std::size_t l = 0; l < x.p.size(); ++l) {
        if (reference_[l] == SIZE_MAX) {
            continue;
        }
        if (!(x.p[l][reference_[l]] > 0.0)) {
            return false;
        }
        for (std::size_t j = 0; j < x.p[l].size(); ++j) {
            if (index_[l][j] != 0 && !(x.p[l][j] > 0.0)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<double> profile_newton::constraint(const bool hold_lambda,
                                               const std::optional<held_frequency>& held) const
{
    std::vector<double> a(size_, 0.0);
    if (hold_lambda) {
        a[0] = 1.0;
        return a;
    }
    if (!held) {
        return {};
    }
    const std::size_t l = held->marker;
    if (index_[l][held->allele] != 0) {
        a[index_[l][held->allele]] = 1.0;
        return a;
    }
    if (held->allele != reference_[l]) {
        return {};  // an allele at 0: held outside the coordinates
    }
    bool any = false;
    for (std::size_t j = 0; j < index_[l].size(); ++j) {
        if (index_[l][j] != 0) {
            a[index_[l][j]] = -1.0;
            any = true;
        }
    }
    return any ? a : std::vector<double>{};
}

void profile_newton::enforce(parameters& x, const bool hold_lambda, const double lambda,
                             const std::optional<held_frequency>& held)
{
    if (hold_lambda) {
        x.lambda = lambda;
    }
    if (held) {
        std::vector<double>& p = x.p[held->marker];
        double others = 0.0;
        for (std::size_t j = 0; j < p.size(); ++j) {
            others += j == held->allele ? 0.0 : p[j];
        }
        for (std::size_t j = 0; j < p.size(); ++j) {
            p[j] = j == held->allele ? held->value : p[j] * (1.0 - held->value) / others;
        }
    }
}

bool profile_newton::prepare(const parameters& optimum, const run_options& run)
{
    const std::size_t markers = optimum.p.size();
    coordinates_.clear();
    reference_.assign(markers, SIZE_MAX);
    index_.assign(markers, {});
    size_ = 1;
    for (std::size_t l = 0; l < markers; ++l) {
        const std::vector<double>& p = optimum.p[l];
        index_[l].assign(p.size(), 0);
        std::size_t reference = SIZE_MAX;
        for (std::size_t j = 0; j < p.size(); ++j) {
            if (p[j] > 0.0 && (reference == SIZE_MAX || p[j] > p[reference])) {
                reference = j;
            }
        }
        reference_[l] = reference;
        for (std::size_t j = 0; j < p.size(); ++j) {
            if (p[j] > 0.0 && j != reference) {
                index_[l][j] = size_++;
                coordinates_.emplace_back(l, j);
            }
        }
    }
    if (size_ > MOST_NEWTON_COORDINATES) {
        return false;
    }
    // The curvature, by forward differences of the gradient (it only
    // guides the steps: their end is where the gradient vanishes), one
    // column a gradient. The columns are shared out between threads, each
    // with a likelihood of its own (the first thread's is this one's).
    std::vector<double> hessian(size_ * size_, 0.0);
    point centre;
    if (!gradient_at(optimum, centre)) {
        return false;
    }
    std::vector<std::unique_ptr<joint_likelihood>> likelihoods(threads_for(size_, run));
    std::vector<char> found(size_, 0);
    in_parallel(size_, run, [&](const std::size_t i, const unsigned worker) {
        if (worker > 0 && !likelihoods[worker]) {
            likelihoods[worker] = std::make_unique<joint_likelihood>(likelihood_.data());
        }
        joint_likelihood& likelihood = worker == 0 ? likelihood_ : *likelihoods[worker];
        double h = 1e-6 * optimum.lambda;
        if (i > 0) {
            const auto [l, j] = coordinates_[i - 1];
            h = 1e-6 * std::min(optimum.p[l][j], optimum.p[l][reference_[l]]);
        }
        std::vector<double> unit(size_, 0.0);
        unit[i] = 1.0;
        parameters plus = optimum;
        move(plus, unit, h);
        point up;
        if (gradient_at(likelihood, plus, up)) {
            found[i] = 1;
            for (std::size_t k = 0; k < size_; ++k) {
                hessian[k * size_ + i] = (up.gradient[k] - centre.gradient[k]) / h;
            }
        }
    });
    if (std::find(found.begin(), found.end(), 0) != found.end()) {
        return false;
    }
    // B = -(H + H') / 2, its Cholesky factor L (lower), then B^-1.
    std::vector<double> factor(size_ * size_, 0.0);
    for (std::size_t i = 0; i < size_; ++i) {
        for (std::size_t k = 0; k <= i; ++k) {
            double sum = -(hessian[i * size_ + k] + hessian[k * size_ + i]) / 2.0;
            for (std::size_t q = 0; q < k; ++q) {
                sum -= factor[i * size_ + q] * factor[k * size_ + q];
            }
            if (i == k) {
                if (!(sum > 0.0) || !std::isfinite(sum)) {
                    return false;  // not a strict maximum by this curvature
                }
                factor[i * size_ + i] = std::sqrt(sum);
            } else {
                factor[i * size_ + k] = sum / factor[k * size_ + k];
            }
        }
    }
    inverse_.assign(size_ * size_, 0.0);
    std::vector<double> column(size_);
    for (std::size_t c = 0; c < size_; ++c) {
        // L z = e_c, then L' x = z
        for (std::size_t i = 0; i < size_; ++i) {
            double sum = i == c ? 1.0 : 0.0;
            for (std::size_t q = 0; q < i; ++q) {
                sum -= factor[i * size_ + q] * column[q];
            }
            column[i] = sum / factor[i * size_ + i];
        }
        for (std::size_t i = size_; i-- > 0;) {
            double sum = column[i];
            for (std::size_t q = i + 1; q < size_; ++q) {
                sum -= factor[q * size_ + i] * column[q];
            }
            column[i] = sum / factor[i * size_ + i];
        }
        for (std::size_t i = 0; i < size_; ++i) {
            inverse_[i * size_ + c] = column[i];
        }
    }
    for (std::size_t i = 0; i < size_; ++i) {  // exactly symmetric
        for (std::size_t k = 0; k < i; ++k) {
            const double mean = (inverse_[i * size_ + k] + inverse_[k * size_ + i]) / 2.0;
            inverse_[i * size_ + k] = mean;
            inverse_[k * size_ + i] = mean;
        }
    }
    working_ = inverse_;
    return true;
}

std::optional<maximum> profile_newton::maximize(const parameters& from, const bool hold_lambda,
                                                const double lambda,
                                                const std::optional<held_frequency>& held,
                                                const double lambda_cap, const double rise)
{
    if (held && index_[held->marker][held->allele] == 0 &&
        held->allele == reference_[held->marker] && constraint(false, held).empty()) {
        return std::nullopt;  // a marker with one allele found: nothing to move
    }
    const std::vector<double> a = constraint(hold_lambda, held);
    parameters x = from;
    if (!a.empty()) {
        // Along the quadratic model's path to the new value.
        const double now = hold_lambda ? from.lambda : from.p[held->marker][held->allele];
        const double target = hold_lambda ? lambda : held->value;
        const std::vector<double> wa = times(working_, a);
        const double awa = dot(a, wa);
        if (awa > 0.0) {
            move(x, wa, (target - now) / awa);
        }
    }
    enforce(x, hold_lambda, lambda, held);
    if (!inside(x, lambda_cap)) {
        x = from;
        enforce(x, hold_lambda, lambda, held);
        if (!inside(x, lambda_cap)) {
            return std::nullopt;
        }
    }
    point at;
    point next;
    if (!gradient_at(x, at)) {
        return std::nullopt;
    }
    std::vector<double> step(size_);
    std::vector<double> s(size_);
    std::vector<double> y(size_);
    for (int iteration = 0; iteration < NEWTON_STEPS; ++iteration) {
        step = times(working_, at.gradient);
        if (!a.empty()) {
            const std::vector<double> wa = times(working_, a);
            const double along = dot(a, step) / dot(a, wa);
            for (std::size_t i = 0; i < size_; ++i) {
                step[i] -= along * wa[i];
            }
        }
        const double gain = dot(at.gradient, step);
        if (std::abs(gain) <=
            std::max(rise, NEWTON_GAIN)) {  // (rounding may leave it just below 0)
            // The profile's slope, by the envelope theorem: the gradient
            // along any move that changes the held value by 1.
            double slope = std::numeric_limits<double>::quiet_NaN();
            if (!a.empty()) {
                const std::vector<double> wa = times(working_, a);
                slope = dot(at.gradient, wa) / dot(a, wa);
            }
            return maximum{at.at, at.log_likelihood, slope};
        }
        if (!std::isfinite(gain) || gain < 0.0) {
            return std::nullopt;
        }
        double t = 1.0;
        bool found = false;
        for (int halving = 0; halving < 40 && !found; ++halving, t /= 2.0) {
            parameters trial = at.at;
            move(trial, step, t);
            enforce(trial, hold_lambda, lambda, held);
            found = inside(trial, lambda_cap) && gradient_at(trial, next) &&
                    next.log_likelihood >=
                        at.log_likelihood + 1e-4 * t * gain - 1e-15 * std::abs(at.log_likelihood);
            if (found) {
                break;
            }
        }
        if (!found) {
            // Nothing higher within reach: the maximum, to rounding.
            return maximum{at.at, at.log_likelihood};
        }
        // BFGS on the inverse, for the minimum of -l: s the step, y the
        // change of -gradient.
        for (std::size_t i = 0; i < size_; ++i) {
            s[i] = t * step[i];
            y[i] = at.gradient[i] - next.gradient[i];
        }
        const double sy = dot(s, y);
        if (sy > 1e-12 * std::sqrt(dot(s, s) * dot(y, y))) {
            const std::vector<double> wy = times(working_, y);
            const double rho = 1.0 / sy;
            const double ss = (rho * rho * dot(y, wy) + rho);
            for (std::size_t i = 0; i < size_; ++i) {
                for (std::size_t k = 0; k < size_; ++k) {
                    working_[i * size_ + k] +=
                        -rho * (s[i] * wy[k] + wy[i] * s[k]) + ss * s[i] * s[k];
                }
            }
        }
        std::swap(at, next);
    }
    return std::nullopt;
}

joint_optimizer::joint_optimizer(const grouped_data& data) : likelihood_(data)
{
}

joint_optimizer::~joint_optimizer() = default;

bool joint_optimizer::prepare_newton(const parameters& optimum, const run_options& run)
{
    newton_ = std::make_unique<profile_newton>(likelihood_);
    if (!newton_->prepare(optimum, run)) {
        newton_.reset();
    }
    return newton_ != nullptr;
}

void joint_optimizer::adopt_newton(const joint_optimizer& prepared)
{
    newton_.reset();
    if (prepared.newton_) {
        newton_ = std::make_unique<profile_newton>(*prepared.newton_, likelihood_);
    }
}

void joint_optimizer::restart_newton()
{
    if (newton_) {
        newton_->restart();
    }
}

std::optional<double> joint_optimizer::standard_error_lambda() const
{
    return newton_ ? newton_->standard_error(true, std::nullopt) : std::nullopt;
}

std::optional<double> joint_optimizer::standard_error_frequency(const std::size_t marker,
                                                                const std::size_t allele) const
{
    return newton_ ? newton_->standard_error(false, held_frequency{marker, allele, 0.0})
                   : std::nullopt;
}

maximum joint_optimizer::maximize_profile(const parameters& from, const bool hold_lambda,
                                          const double lambda, std::optional<held_frequency> held,
                                          const double tolerance, const double lambda_cap,
                                          const double rise)
{
    stop_point(stop_);
    if (newton_) {
        if (auto found = newton_->maximize(from, hold_lambda, lambda, held, lambda_cap, rise)) {
            return *found;
        }
    }
    parameters start = from;
    if (hold_lambda) {
        start.lambda = lambda;
    }
    return maximize(std::move(start), hold_lambda, held, tolerance, lambda_cap);
}

}  // namespace allele_mle::joint
