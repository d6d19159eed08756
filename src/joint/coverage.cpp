#include "coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace allele_mle::joint {
namespace {

// out = (a * b) truncated at the bound: out(m) = sum_r a(r) b(m - r). The
// series here start with zeros (a product of i series e_j starts at u^i),
// and the unit series is 1 then zeros: the zeros at either end are skipped
// (adding nothing, they change no bit).
void convolve(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out)
{
    const std::size_t size = a.size();
    out.assign(size, 0.0);
    std::size_t b_first = 0;
    while (b_first < size && b[b_first] == 0.0) {
        ++b_first;
    }
    std::size_t b_end = size;
    while (b_end > b_first && b[b_end - 1] == 0.0) {
        --b_end;
    }
    for (std::size_t r = 0; r + b_first < size; ++r) {
        const double ar = a[r];
        if (ar == 0.0) {
            continue;
        }
        double* to = out.data() + r;
        const std::size_t end = std::min(b_end, size - r);
        for (std::size_t k = b_first; k < end; ++k) {
            to[k] += ar * b[k];
        }
    }
}

// ln m! for m = 0 .. MAX_INFECTIONS, worked out once.
const std::vector<double>& log_factorials()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(MAX_INFECTIONS + 1);
        for (std::size_t m = 0; m < t.size(); ++m) {
            t[m] = std::lgamma(static_cast<double>(m) + 1.0);
        }
        return t;
    }();
    return table;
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
    // Working space kept between calls (one per thread): the tables are
    // filled thousands of times per fit.
    thread_local std::vector<std::vector<double>> series;
    thread_local std::vector<std::vector<double>> prefix;
    thread_local std::vector<std::vector<double>> suffix;
    thread_local std::vector<double> unit;
    thread_local std::vector<double> without;
    // The series e_j, one per allele.
    series.resize(k);
    for (std::size_t i = 0; i < k; ++i) {
        series[i].assign(size, 0.0);
        const double x = scale * p[set[i]] / total;
        double term = 1.0;
        for (std::size_t r = 1; r < size; ++r) {
            term *= x / static_cast<double>(r);
            series[i][r] = term;
        }
    }
    // prefix[i] = e_0 * ... * e_{i-1}; suffix[i] = e_i * ... * e_{k-1}.
    unit.assign(size, 0.0);
    unit[0] = 1.0;
    prefix.resize(k + 1);
    prefix[0] = unit;
    for (std::size_t i = 0; i < k; ++i) {
        convolve(prefix[i], series[i], prefix[i + 1]);
    }
    const std::vector<double>& whole = prefix[k];
    const double log_ratio = std::log(total / scale);
    const std::vector<double>& log_factorial = log_factorials();
    for (std::size_t m = k; m < size; ++m) {
        if (whole[m] > 0.0) {
            const double md = static_cast<double>(m);
            table.log_probability[m] = std::log(whole[m]) + log_factorial[m] + md * log_ratio;
        }
    }
    if (!with_draws) {
        return;
    }
    suffix.resize(k + 1);
    suffix[k] = unit;
    for (std::size_t i = k; i-- > 1;) {  // suffix[0], the whole product, is not needed
        convolve(series[i], suffix[i + 1], suffix[i]);
    }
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
