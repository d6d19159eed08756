// The double-double arithmetic of the fit's last-bit tests: its functions
// against forty digits, where each must lie well within the unit the fit's
// bounds count for it, and what it gives beyond its range.
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit_rounding.h"

namespace {

using allele_mle::fit_detail::double_double;
using allele_mle::fit_detail::exact_sum;
using allele_mle::fit_detail::precise;

precise exactly(const double_double& x)
{
    return precise{x.high()} + precise{x.low()};
}

// |got - exact| / |exact| in units of double_double's epsilon.
double units_off(const double_double& got, const precise& exact)
{
    const precise unit{std::ldexp(1.0, -96)};
    return static_cast<double>(abs((exactly(got) - exact) / exact) / unit);
}

// Arguments spread over the ranges the fit takes them in, each with bits
// beyond double.
std::vector<double_double> arguments(const double low, const double high, const int count)
{
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double_double> values;
    for (int i = 0; i < count; ++i) {
        const double x = low + (high - low) * uniform(random);
        values.push_back(double_double{x} + double_double{std::ldexp(uniform(random), -60) * x});
    }
    return values;
}

// Each function within a quarter of a unit: the bounds allow a unit for each
// operation and sixteen for each term, so a quarter leaves them room and
// still catches a lost step of a series or a Newton step.
TEST(DoubleDouble, FunctionsAreWithinAQuarterOfAUnit)
{
    struct range {
        const char* function;
        double low;
        double high;
    };
    const std::vector<range> ranges = {
        {"exp", -640.0, 640.0}, {"exp", -0.4, 0.4},       {"expm1", -80.0, 640.0},
        {"expm1", -0.4, 0.4},   {"expm1", -1e-9, 1e-9},   {"log", 1e-250, 1e-3},
        {"log", 0.4, 2.1},      {"log", 2.0, 1e250},      {"log1p", -0.999, -0.4},
        {"log1p", -0.6, 1.1},   {"log1p", -1e-12, 1e-12}, {"log1p", 0.9, 1e12},
    };
    for (const range& r : ranges) {
        SCOPED_TRACE(std::string(r.function) + " over [" + std::to_string(r.low) + ", " +
                     std::to_string(r.high) + "]");
        double worst = 0.0;
        for (const double_double& x : arguments(r.low, r.high, 300)) {
            const std::string name = r.function;
            const precise exact_x = exactly(x);
            double off = 0.0;
            if (name == "exp") {
                off = units_off(exp(x), exp(exact_x));
            } else if (name == "expm1") {
                off = units_off(expm1(x), expm1(exact_x));
            } else if (name == "log") {
                off = units_off(log(x), log(exact_x));
            } else {
                off = units_off(log1p(x), log1p(exact_x));
            }
            worst = std::max(worst, off);
        }
        EXPECT_LT(worst, 0.25);
    }
}

TEST(DoubleDouble, ArithmeticIsWithinAHundredthOfAUnit)
{
    const std::vector<double_double> a = arguments(-1e6, 1e6, 200);
    const std::vector<double_double> b = arguments(1e-3, 1e3, 200);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const precise x = exactly(a[i]);
        const precise y = exactly(b[i]);
        EXPECT_LT(units_off(a[i] + b[i], x + y), 0.01);
        EXPECT_LT(units_off(a[i] * b[i], x * y), 0.01);
        EXPECT_LT(units_off(a[i] / b[i], x / y), 0.01);
    }
}

// Beyond double's exponent range the functions would lose bits silently:
// they give NaN instead, which leaves a test unsure.
TEST(DoubleDouble, BeyondItsRangeGivesNotANumber)
{
    EXPECT_TRUE(std::isnan(exp(double_double{-700.0}).high()));
    EXPECT_TRUE(std::isnan(exp(double_double{700.0}).high()));
    EXPECT_TRUE(std::isnan(log(double_double{1e-300}).high()));
    EXPECT_TRUE(std::isnan(log(double_double{-1.0}).high()));
    EXPECT_EQ(exp(double_double{-std::numeric_limits<double>::infinity()}).high(), 0.0);
    EXPECT_EQ(expm1(double_double{-700.0}).high(), -1.0);  // e^-700 is far below its last bit
    EXPECT_EQ(log(double_double{0.0}).high(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(isfinite(double_double{1.0} / double_double{0.0}));
}

TEST(DoubleDouble, ExactSumDoesNotDependOnTheOrder)
{
    std::vector<double_double> terms = arguments(-1e12, 1e12, 500);
    terms.push_back(double_double{1e-20});
    exact_sum<double_double> forward;
    exact_sum<double_double> backward;
    precise exact{0};
    for (std::size_t i = 0; i < terms.size(); ++i) {
        forward.add(3.0, terms[i]);
        backward.add(3.0, terms[terms.size() - 1 - i]);
        exact += 3 * exactly(terms[i]);
    }
    EXPECT_EQ(forward.value(), backward.value());
    EXPECT_LT(units_off(forward.value(), exact), 0.01);
}

}  // namespace
