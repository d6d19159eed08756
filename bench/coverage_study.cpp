// How often the fit's profile-likelihood intervals hold the true values.
//
// For every setting (complete and partial samples; n = 20, 50, 200 hosts;
// Lambda = 0.5, 1.5, 3; four alleles with p = 0.4, 0.3, 0.2, 0.1) it
// simulates data sets, fits each, and counts per status and overall the data
// sets whose Lambda, psi and frequency intervals hold the truth. Each host
// gets a Poisson(Lambda) number of infections, each infection's allele drawn
// from p. A complete sample keeps all n hosts; a partial one draws hosts
// until n infected ones are collected and drops the others. Among the data
// sets with status ok it also averages the error of the estimates and of the
// bias-corrected estimates of Lambda, psi, p_1 and p_4, with their Monte
// Carlo standard errors.
//
// Run: build/coverage_study [--data-sets D] [--seed S] [--level L]
//
// The tables go to standard output as Markdown, the run time to standard
// error. Every data set is drawn from the raw 64-bit output of
// std::mt19937_64, seeded per setting through std::seed_seq, and turned into
// counts by this file's own arithmetic, so the figures do not depend on a
// standard library's distributions.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bias_correction.h"
#include "fit.h"

namespace {

using allele_mle::fit_status;
using allele_mle::sample_model;

constexpr std::array<double, 4> true_p = {0.4, 0.3, 0.2, 0.1};
constexpr std::array<std::int64_t, 3> host_numbers = {20, 50, 200};
constexpr std::array<double, 3> true_lambdas = {0.5, 1.5, 3.0};
constexpr std::array<fit_status, 4> statuses = {fit_status::ok, fit_status::lambda_zero,
                                                fit_status::lambda_infinite,
                                                fit_status::unidentifiable};
// How many faulty data sets are shown in full; the rest are only counted.
constexpr std::size_t faults_shown = 20;

struct options {
    std::int64_t data_sets = 20000;
    std::uint64_t seed = 20240601;
    double level = allele_mle::DEFAULT_LEVEL;
};

struct setting {
    sample_model model = sample_model::complete;
    std::int64_t n = 0;
    double lambda = 0.0;
};

// The hosts of one setting's data sets, from one engine of their own: a
// setting's figures stay the same when others are added or dropped.
class host_source {
public:
    host_source(const std::uint64_t seed, const std::uint64_t stream)
    {
        std::seed_seq sequence{seed & 0xffffffffU, seed >> 32U, stream};
        engine_.seed(sequence);
    }

    // The alleles one host carries, one bit each; 0 for an uninfected host.
    unsigned next_host(const double lambda)
    {
        unsigned carried = 0;
        const int infections = poisson(lambda);
        for (int i = 0; i < infections; ++i) {
            carried |= 1U << allele();
        }
        return carried;
    }

private:
    // Uniform on [0, 1) from the top 53 bits.
    double uniform()
    {
        return std::ldexp(static_cast<double>(engine_() >> 11U), -53);
    }

    // By inversion: Lambda is small, so few terms are summed.
    int poisson(const double lambda)
    {
        const double u = uniform();
        double term = std::exp(-lambda);
        double below = term;
        int k = 0;
        while (u >= below && k < 1000) {
            ++k;
            term *= lambda / k;
            below += term;
        }
        return k;
    }

    unsigned allele()
    {
        const double u = uniform();
        double below = 0.0;
        for (unsigned j = 0; j + 1 < true_p.size(); ++j) {
            below += true_p[j];
            if (u < below) {
                return j;
            }
        }
        return static_cast<unsigned>(true_p.size() - 1);
    }

    std::mt19937_64 engine_;
};

// The counts of one data set: every host for a complete sample, the first n
// infected ones for a partial sample.
std::vector<std::int64_t> simulate(const setting& s, host_source& hosts)
{
    std::vector<std::int64_t> counts(true_p.size(), 0);
    std::int64_t kept = 0;
    while (kept < s.n) {
        const unsigned carried = hosts.next_host(s.lambda);
        if (carried == 0 && s.model == sample_model::partial) {
            continue;
        }
        ++kept;
        for (std::size_t j = 0; j < counts.size(); ++j) {
            counts[j] += (carried >> j & 1U) != 0 ? 1 : 0;
        }
    }
    return counts;
}

bool holds(const allele_mle::estimate& e, const double truth)
{
    return e.lower && e.upper && *e.lower <= truth && truth <= *e.upper;
}

// What is wrong with an interval, or nothing: an end that is NaN, ends out of
// order, an estimate outside its own interval, or an end outside [low, high].
std::optional<std::string> interval_fault(const allele_mle::estimate& e, const double low,
                                          const double high)
{
    if (!e.lower || !e.upper) {
        return std::nullopt;
    }
    const double lower = *e.lower;
    const double upper = *e.upper;
    if (std::isnan(lower) || std::isnan(upper)) {
        return "an end is NaN";
    }
    if (lower < low || upper > high || lower > upper) {
        return "the ends are out of range or order";
    }
    if (e.value && !(lower <= *e.value && *e.value <= upper)) {
        return "the interval does not hold the estimate";
    }
    return std::nullopt;
}

struct tally {
    std::int64_t data_sets = 0;
    std::int64_t lambda_held = 0;
    std::int64_t lambda_below = 0;  // the whole interval below the true Lambda
    std::int64_t lambda_above = 0;  // the whole interval above it
    std::int64_t psi_held = 0;
    std::int64_t with_frequencies = 0;  // data sets whose status gives frequency intervals
    std::array<std::int64_t, true_p.size()> frequency_held{};  // per allele, over those data sets

    [[nodiscard]] std::int64_t frequencies_held() const
    {
        std::int64_t sum = 0;
        for (const std::int64_t held : frequency_held) {
            sum += held;
        }
        return sum;
    }

    void add(const tally& other)
    {
        data_sets += other.data_sets;
        lambda_held += other.lambda_held;
        lambda_below += other.lambda_below;
        lambda_above += other.lambda_above;
        psi_held += other.psi_held;
        with_frequencies += other.with_frequencies;
        for (std::size_t j = 0; j < frequency_held.size(); ++j) {
            frequency_held.at(j) += other.frequency_held.at(j);
        }
    }
};

// The mean of the errors added, with its Monte Carlo standard error.
struct mean_error {
    std::int64_t count = 0;
    double sum = 0.0;
    double sum_of_squares = 0.0;

    void add(const double error)
    {
        ++count;
        sum += error;
        sum_of_squares += error * error;
    }

    [[nodiscard]] double mean() const
    {
        return sum / static_cast<double>(count);
    }

    [[nodiscard]] double standard_error() const
    {
        const auto c = static_cast<double>(count);
        const double variance = (sum_of_squares - sum * sum / c) / (c - 1.0);
        return std::sqrt(std::max(variance, 0.0) / c);
    }
};

// The parameters whose bias is tabulated: Lambda, psi, the most and the least
// frequent allele.
constexpr std::array<std::string_view, 4> bias_parameters = {"Lambda", "psi", "p_1", "p_4"};

// The errors of the estimates (first) and of the corrected estimates (second)
// of each parameter, over the data sets with status ok.
struct bias_tally {
    std::array<std::array<mean_error, 2>, bias_parameters.size()> errors{};

    void add(const allele_mle::fit_result& fitted, const allele_mle::corrected_estimates& corrected,
             const double lambda)
    {
        const double psi = lambda / -std::expm1(-lambda);
        const std::array<std::optional<double>, 4> estimates = {
            fitted.lambda.value, fitted.psi.value, fitted.frequencies.front().value,
            fitted.frequencies.back().value};
        const std::array<std::optional<double>, 4> corrections = {corrected.lambda, corrected.psi,
                                                                  corrected.frequencies.front(),
                                                                  corrected.frequencies.back()};
        const std::array<double, 4> truths = {lambda, psi, true_p.front(), true_p.back()};
        for (std::size_t i = 0; i < truths.size(); ++i) {
            if (estimates.at(i) && corrections.at(i)) {
                errors.at(i)[0].add(*estimates.at(i) - truths.at(i));
                errors.at(i)[1].add(*corrections.at(i) - truths.at(i));
            }
        }
    }
};

struct setting_result {
    setting where;
    std::array<tally, statuses.size()> by_status{};
    bias_tally bias;
    std::int64_t thrown = 0;
    std::vector<std::string> faults;

    [[nodiscard]] tally overall() const
    {
        tally sum;
        for (const tally& t : by_status) {
            sum.add(t);
        }
        return sum;
    }
};

std::string describe(const setting& s, std::span<const std::int64_t> counts)
{
    std::string text =
        std::string(allele_mle::name_of(s.model)) + " n = " + std::to_string(s.n) + ", counts";
    for (const std::int64_t z : counts) {
        text += ' ' + std::to_string(z);
    }
    return text;
}

void check_fit(const allele_mle::fit_result& result, const setting& s,
               std::span<const std::int64_t> counts, std::vector<std::string>& faults)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    auto report = [&](const std::string& what, const std::optional<std::string>& fault) {
        if (fault) {
            faults.push_back(describe(s, counts) + " (" +
                             std::string(allele_mle::name_of(result.status)) + "): " + what + ' ' +
                             *fault);
        }
    };
    report("Lambda:", interval_fault(result.lambda, 0.0, infinity));
    report("psi:", interval_fault(result.psi, 1.0, infinity));
    for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
        report("p_" + std::to_string(j + 1) + ':', interval_fault(result.frequencies[j], 0.0, 1.0));
    }
}

void count_fit(const allele_mle::fit_result& result, const double lambda, tally& t)
{
    const double psi = lambda / -std::expm1(-lambda);
    ++t.data_sets;
    t.lambda_held += holds(result.lambda, lambda) ? 1 : 0;
    t.lambda_below += result.lambda.upper && *result.lambda.upper < lambda ? 1 : 0;
    t.lambda_above += result.lambda.lower && *result.lambda.lower > lambda ? 1 : 0;
    t.psi_held += holds(result.psi, psi) ? 1 : 0;
    if (result.frequencies.front().lower) {
        ++t.with_frequencies;
        for (std::size_t j = 0; j < true_p.size(); ++j) {
            t.frequency_held.at(j) += holds(result.frequencies[j], true_p.at(j)) ? 1 : 0;
        }
    }
}

std::size_t index_of(const fit_status status)
{
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (statuses[i] == status) {
            return i;
        }
    }
    return 0;
}

setting_result run_setting(const setting& s, const options& opts, const std::uint64_t stream)
{
    setting_result result;
    result.where = s;
    host_source hosts(opts.seed, stream);
    for (std::int64_t d = 0; d < opts.data_sets; ++d) {
        const std::vector<std::int64_t> counts = simulate(s, hosts);
        try {
            const allele_mle::fit_result fitted = allele_mle::fit(s.model, s.n, counts, opts.level);
            count_fit(fitted, s.lambda, result.by_status[index_of(fitted.status)]);
            if (fitted.status == fit_status::ok) {
                result.bias.add(fitted, allele_mle::bias_corrected(s.model, s.n, counts, fitted),
                                s.lambda);
            }
            check_fit(fitted, s, counts, result.faults);
        } catch (const std::exception& error) {
            ++result.thrown;
            result.faults.push_back(describe(s, counts) + ": threw " + error.what());
        }
    }
    return result;
}

// A share in per cent with one decimal, or "-" where nothing was counted.
std::string percent(const std::int64_t part, const std::int64_t whole)
{
    if (whole == 0) {
        return "-";
    }
    std::array<char, 16> text{};
    const int length =
        std::snprintf(text.data(), text.size(), "%.1f",
                      100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return {text.data(), static_cast<std::size_t>(length)};
}

std::string setting_cells(const setting& s)
{
    std::array<char, 64> text{};
    const int length = std::snprintf(text.data(), text.size(), "| %s | %lld | %.1f |",
                                     std::string(allele_mle::name_of(s.model)).c_str(),
                                     static_cast<long long>(s.n), s.lambda);
    return {text.data(), static_cast<std::size_t>(length)};
}

void print_line(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void print_summary(std::span<const setting_result> results)
{
    print_line(
        "| model | N | Lambda | ok | lambda_zero | lambda_infinite | unidentifiable "
        "| Lambda held | in ok | in lambda_zero | in lambda_infinite | psi held | p_j held |");
    print_line("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    for (const setting_result& r : results) {
        const tally all = r.overall();
        std::string line = setting_cells(r.where);
        for (const tally& t : r.by_status) {
            line += ' ' + percent(t.data_sets, all.data_sets) + " |";
        }
        line += ' ' + percent(all.lambda_held, all.data_sets) + " |";
        for (std::size_t i = 0; i < 3; ++i) {
            const tally& t = r.by_status.at(i);
            line += ' ' + percent(t.lambda_held, t.data_sets) + " |";
        }
        line += ' ' + percent(all.psi_held, all.data_sets) + " |";
        line += ' ' + percent(all.frequencies_held(), all.with_frequencies * 4) + " |";
        print_line(line);
    }
}

void print_by_status(std::span<const setting_result> results)
{
    print_line(
        "| model | N | Lambda | status | data sets | Lambda held | interval below | interval "
        "above | psi held | p_j held | p_1 | p_2 | p_3 | p_4 |");
    print_line("|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    for (const setting_result& r : results) {
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            const tally& t = r.by_status.at(i);
            if (t.data_sets == 0) {
                continue;
            }
            std::string line = setting_cells(r.where) + ' ' +
                               std::string(allele_mle::name_of(statuses.at(i))) + " | " +
                               std::to_string(t.data_sets) + " |";
            for (const std::int64_t part :
                 {t.lambda_held, t.lambda_below, t.lambda_above, t.psi_held}) {
                line += ' ' + percent(part, t.data_sets) + " |";
            }
            line += ' ' + percent(t.frequencies_held(), t.with_frequencies * 4) + " |";
            for (const std::int64_t held : t.frequency_held) {
                line += ' ' + percent(held, t.with_frequencies) + " |";
            }
            print_line(line);
        }
    }
}

// A mean error with its standard error, as "+0.0123 (0.0004)".
std::string mean_with_error(const mean_error& e)
{
    if (e.count < 2) {
        return "-";
    }
    std::array<char, 48> text{};
    const int length =
        std::snprintf(text.data(), text.size(), "%+.4f (%.4f)", e.mean(), e.standard_error());
    return {text.data(), static_cast<std::size_t>(length)};
}

void print_bias(std::span<const setting_result> results)
{
    std::string header =
        "| model | N | Lambda | ok | lambda_zero | lambda_infinite | unidentifiable |";
    std::string rule = "|---|---:|---:|---:|---:|---:|---:|";
    for (const std::string_view parameter : bias_parameters) {
        header += ' ' + std::string(parameter) + " | corrected |";
        rule += "---:|---:|";
    }
    print_line(header);
    print_line(rule);
    for (const setting_result& r : results) {
        const tally all = r.overall();
        std::string line = setting_cells(r.where);
        for (const tally& t : r.by_status) {
            line += ' ' + percent(t.data_sets, all.data_sets) + " |";
        }
        for (const auto& pair : r.bias.errors) {
            line += ' ' + mean_with_error(pair[0]) + " | " + mean_with_error(pair[1]) + " |";
        }
        print_line(line);
    }
}

// The data sets on which the fit threw or gave an impossible interval; those
// that threw are in no tally above.
void print_faults(std::span<const setting_result> results)
{
    std::size_t total = 0;
    std::int64_t thrown = 0;
    for (const setting_result& r : results) {
        total += r.faults.size();
        thrown += r.thrown;
    }
    print_line("Faulty fits: " + std::to_string(total) + ", of which " + std::to_string(thrown) +
               " threw (left out of every share above).");
    std::size_t shown = 0;
    for (const setting_result& r : results) {
        for (const std::string& fault : r.faults) {
            if (shown < faults_shown) {
                print_line((shown == 0 ? "\n- " : "- ") + fault);
            }
            ++shown;
        }
    }
}

void print_report(std::span<const setting_result> results, const options& opts)
{
    std::printf(
        "%lld data sets per setting, seed %llu, level %g; p = 0.4, 0.3, 0.2, 0.1. Shares of the\n"
        "statuses and of the data sets whose interval holds the truth, in per cent. A\n"
        "status's Lambda and psi intervals count as given (lambda_infinite [lower, inf),\n"
        "unidentifiable [0, inf)). p_j held: over the alleles of the data sets whose status\n"
        "gives frequency intervals; lambda_infinite, unidentifiable and complete\n"
        "lambda_zero give none and are left out. A share near %g %% is known to within\n"
        "+-%.2f points (one standard error).\n\n",
        static_cast<long long>(opts.data_sets), static_cast<unsigned long long>(opts.seed),
        opts.level, 100.0 * opts.level,
        100.0 * std::sqrt(opts.level * (1.0 - opts.level) / static_cast<double>(opts.data_sets)));
    print_summary(results);
    print_line("\nBy status (interval below / above: the whole interval lies below / above the");
    print_line("true Lambda):\n");
    print_by_status(results);
    print_line("\nMean error (estimate - truth) of the estimates and of the bias-corrected");
    print_line("estimates among the data sets with status ok, with its Monte Carlo standard");
    print_line("error in brackets; the statuses' shares in per cent:\n");
    print_bias(results);
    print_line("");
    print_faults(results);
}

template <class T>
bool parse(const std::string_view text, T& value)
{
    const char* const end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && ptr == end;
}

std::optional<options> parse_options(std::span<char*> args)
{
    options opts;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string_view name = args[i];
        if (i + 1 == args.size()) {
            return std::nullopt;
        }
        const std::string_view value = args[i + 1];
        bool good = false;
        if (name == "--data-sets") {
            good = parse(value, opts.data_sets) && opts.data_sets > 0;
        } else if (name == "--seed") {
            good = parse(value, opts.seed);
        } else if (name == "--level") {
            good = parse(value, opts.level) && opts.level > 0.0 && opts.level < 1.0;
        }
        if (!good) {
            return std::nullopt;
        }
    }
    return opts;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto opts = parse_options(std::span<char*>(argv, static_cast<std::size_t>(argc)));
    if (!opts) {
        std::fputs(
            "usage: coverage_study [--data-sets D] [--seed S] [--level L]\n"
            "  D data sets per setting (20000), seed S of the simulation, level L of the\n"
            "  intervals (0.95)\n",
            stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<setting_result> results;
    for (const sample_model model : {sample_model::complete, sample_model::partial}) {
        for (const std::int64_t n : host_numbers) {
            for (const double lambda : true_lambdas) {
                const auto stream = static_cast<std::uint64_t>(results.size());
                results.push_back(run_setting({model, n, lambda}, *opts, stream));
            }
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    print_report(results, *opts);
    const auto fits = static_cast<double>(opts->data_sets) * static_cast<double>(results.size());
    std::fprintf(stderr, "%.0f fits in %.1f s: %.0f us per data set\n", fits, elapsed.count(),
                 1e6 * elapsed.count() / fits);
    return 0;
}
