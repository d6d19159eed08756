// Prints the fit of one data set as JSON, for checking the fit by hand or
// against another implementation:
//   fit_tool complete|partial N z1 z2 ... [--level X]
// (or with the level last, as tests/reference/fit_reference.py takes it: a
// last argument with a point in it)
// or of COUNT random data sets, one line each, from a fixed seed, for
// checking that a change to the fit keeps every bit (each number is written
// in the fewest digits that read back as the same double, so two builds
// print the same text exactly where they give the same bits):
//   fit_tool --random COUNT [SEED]
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fit.h"

namespace {

std::string number(const std::optional<double> value)
{
    if (!value) {
        return "null";
    }
    if (std::isinf(*value)) {
        return *value > 0 ? "\"inf\"" : "\"-inf\"";
    }
    char text[32];
    auto* const end = std::to_chars(std::begin(text), std::end(text), *value).ptr;
    return {text, end};
}

std::string json(const allele_mle::estimate& e)
{
    return "{\"value\":" + number(e.value) + ",\"lower\":" + number(e.lower) +
           ",\"upper\":" + number(e.upper) + "}";
}

std::string json(const allele_mle::fit_result& result)
{
    std::string out = "{\"status\":\"" + std::string(allele_mle::name_of(result.status)) +
                      "\",\"lambda\":" + json(result.lambda) + ",\"psi\":" + json(result.psi) +
                      ",\"frequencies\":[";
    for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
        if (j > 0) {
            out += ',';
        }
        out += json(result.frequencies[j]);
    }
    return out + "]}";
}

// COUNT data sets of 1 to 25 alleles, 5 to 10^11 hosts, both models and four
// levels, drawn from SEED by the standard's fixed engine (and no
// distribution, whose results the standard leaves to the library): some
// counts 0, some 1 to 3, the rest anywhere up to n.
int random_fits(const long count, const std::uint64_t seed)
{
    std::mt19937_64 draw(seed);
    auto below = [&](const std::uint64_t bound) {
        return static_cast<std::int64_t>(draw() % bound);
    };
    constexpr double levels[] = {0.95, 0.99, 0.8, 0.5};
    for (long i = 0; i < count; ++i) {
        const bool partial = below(2) == 1;
        const auto alleles = static_cast<std::size_t>(1 + below(25));
        const std::int64_t scale = below(10);
        const std::int64_t n = scale < 6   ? 5 + below(400)
                               : scale < 8 ? 400 + below(20000)
                               : scale < 9 ? 20000 + below(2000000)
                                           : 1000 + below(100000000000);
        std::vector<std::int64_t> counts(alleles);
        for (auto& z : counts) {
            const std::int64_t kind = below(6);
            z = kind == 0 ? 0 : kind == 1 ? 1 + below(3) : below(static_cast<std::uint64_t>(n) + 1);
        }
        if (partial && std::all_of(counts.begin(), counts.end(), [](auto z) { return z == 0; })) {
            counts[0] = 1;
        }
        const double level = levels[below(4)];
        std::string line = "{\"model\":\"" + std::string(partial ? "partial" : "complete") +
                           "\",\"n\":" + std::to_string(n) + ",\"counts\":[";
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (j > 0) {
                line += ',';
            }
            line += std::to_string(counts[j]);
        }
        line += "],\"level\":" + number(level) + ",\"fit\":";
        try {
            line += json(allele_mle::fit(
                partial ? allele_mle::sample_model::partial : allele_mle::sample_model::complete, n,
                counts, level));
        } catch (const std::exception& error) {
            line += "{\"error\":\"" + std::string(error.what()) + "\"}";
        }
        std::printf("%s}\n", line.c_str());
    }
    return 0;
}

// The whole of text as a number of type T, if it is one.
template <class T>
std::optional<T> parsed(const std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int usage(const std::string_view why)
{
    std::fprintf(stderr,
                 "fit_tool: %.*s\nusage: fit_tool complete|partial N z1 z2 ... [--level X]\n",
                 static_cast<int>(why.size()), why.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string_view(argv[1]) == "--random") {
        const auto count = parsed<long>(argv[2]);
        const auto seed = argc > 3 ? parsed<unsigned long long>(argv[3]) : 12345ULL;
        if (!count || !seed) {
            return usage("COUNT and SEED must be whole numbers");
        }
        return random_fits(*count, *seed);
    }
    if (argc < 3) {
        return usage("too few arguments");
    }
    const std::string_view name(argv[1]);
    if (name != "complete" && name != "partial") {
        return usage("the model is complete or partial");
    }
    const auto model =
        name == "complete" ? allele_mle::sample_model::complete : allele_mle::sample_model::partial;
    const auto n = parsed<std::int64_t>(argv[2]);
    if (!n) {
        return usage("N must be a whole number");
    }
    std::vector<std::int64_t> counts;
    double level = allele_mle::DEFAULT_LEVEL;
    for (int i = 3; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        const bool last_level = i + 1 == argc && argument.find('.') != std::string_view::npos;
        if ((argument == "--level" && i + 1 < argc) || last_level) {
            const auto given = parsed<double>(last_level ? argument : std::string_view(argv[++i]));
            if (!given) {
                return usage("the level must be a number");
            }
            level = *given;
        } else if (const auto count = parsed<std::int64_t>(argument)) {
            counts.push_back(*count);
        } else {
            return usage("each count must be a whole number");
        }
    }
    try {
        std::printf("%s\n", json(allele_mle::fit(model, *n, counts, level)).c_str());
    } catch (const std::exception& error) {
        std::printf("{\"error\":\"%s\"}\n", error.what());
        return 1;
    }
    return 0;
}
