// Runs either estimator on a count table and hands back what it delivers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct estimates {
    std::vector<double> p;
    double Lambda;
};

using estimator = void (*)(std::span<double>, double&, std::int32_t, std::span<const std::int32_t>);

// `hosts` is M for the complete-sample estimator and N for the partial-sample
// one. Lambda starts at -1, a value neither estimator delivers on valid data.
inline estimates run_estimator(estimator estimate, std::int32_t hosts,
                               const std::vector<std::int32_t>& z)
{
    estimates r{std::vector<double>(z.size()), -1.0};
    estimate(r.p, r.Lambda, hosts, z);
    return r;
}
