#include "coverage.h"

#include <cmath>
#include <limits>

namespace allele_mle::joint {
namespace {

// out = (a * b) truncated at the bound: out(m) = sum_r a(r) b(m - r).
void convolve(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out)
{
    const std::size_t size = a.size();
    out.assign(size, 0.0);
    for (std::size_t r = 0; r < size; ++r) {
        if (a[r] == 0.0) {
            continue;
        }
        for (std::size_t k = 0; r + k < size; ++k) {
            out[r + k] += a[r] * b[k];
        }
    }
}

}  // namespace

void fill_coverage(std::span<const double> p, std::span<const std::uint32_t> set,
                   const std::size_t bound, const bool with_draws, coverage_table& table)
{
    const std::size_t size = bound + 1;
    const std::size_t k = set.size();
    table.bound = bound;
    table.log_probability.assign(size, -std::numeric_limits<double>::infinity());
    table.draws.assign(with_draws ? size * k : 0, 0.0);
    if (k == 0) {
        table.log_probability[0] = 0.0;
        return;
    }
    if (k == 1) {  // P({j} | m) = p_j^m, every draw j
        const double log_p = std::log(p[set[0]]);
        for (std::size_t m = 1; m < size; ++m) {
            table.log_probability[m] = static_cast<double>(m) * log_p;
            if (with_draws) {
                table.draws[m] = static_cast<double>(m);
            }
        }
        return;
    }
    double total = 0.0;
    for (const std::uint32_t j : set) {
        total += p[j];
    }
    const double scale = std::max(1.0, static_cast<double>(bound) / 2.0);
    // The series e_j, one per allele.
    std::vector<std::vector<double>> series(k, std::vector<double>(size, 0.0));
    for (std::size_t i = 0; i < k; ++i) {
        const double x = scale * p[set[i]] / total;
        double term = 1.0;
        for (std::size_t r = 1; r < size; ++r) {
            term *= x / static_cast<double>(r);
            series[i][r] = term;
        }
    }
    // prefix[i] = e_0 * ... * e_{i-1}; suffix[i] = e_i * ... * e_{k-1}.
    std::vector<double> unit(size, 0.0);
    unit[0] = 1.0;
    std::vector<std::vector<double>> prefix(k + 1);
    prefix[0] = unit;
    for (std::size_t i = 0; i < k; ++i) {
        convolve(prefix[i], series[i], prefix[i + 1]);
    }
    const std::vector<double>& whole = prefix[k];
    const double log_ratio = std::log(total / scale);
    for (std::size_t m = k; m < size; ++m) {
        if (whole[m] > 0.0) {
            const double md = static_cast<double>(m);
            table.log_probability[m] = std::log(whole[m]) + std::lgamma(md + 1.0) + md * log_ratio;
        }
    }
    if (!with_draws) {
        return;
    }
    std::vector<std::vector<double>> suffix(k + 1);
    suffix[k] = unit;
    for (std::size_t i = k; i-- > 0;) {
        convolve(series[i], suffix[i + 1], suffix[i]);
    }
    std::vector<double> without;
    for (std::size_t i = 0; i < k; ++i) {
        convolve(prefix[i], suffix[i + 1], without);
        const double x = scale * p[set[i]] / total;
        for (std::size_t m = k; m < size; ++m) {
            if (whole[m] > 0.0) {
                table.draws[m * k + i] = x * (whole[m - 1] + without[m - 1]) / whole[m];
            }
        }
    }
}

}  // namespace allele_mle::joint
