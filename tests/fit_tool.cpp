// Prints the fit of one data set as JSON, for checking the fit by hand or
// against another implementation:
//   fit_tool complete|partial N z1 z2 ... [--level X]
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: fit_tool complete|partial N z1 z2 ... [--level X]\n", stderr);
        return 2;
    }
    const auto model = std::string_view(argv[1]) == "complete" ? allele_mle::sample_model::complete
                                                               : allele_mle::sample_model::partial;
    const std::int64_t n = std::strtoll(argv[2], nullptr, 10);
    std::vector<std::int64_t> counts;
    double level = allele_mle::DEFAULT_LEVEL;
    for (int i = 3; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--level" && i + 1 < argc) {
            level = std::strtod(argv[++i], nullptr);
        } else {
            counts.push_back(std::strtoll(argv[i], nullptr, 10));
        }
    }
    try {
        const auto result = allele_mle::fit(model, n, counts, level);
        std::string out = "{\"status\":\"" + std::string(allele_mle::name_of(result.status)) +
                          "\",\"lambda\":" + json(result.lambda) + ",\"psi\":" + json(result.psi) +
                          ",\"frequencies\":[";
        for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
            if (j > 0) {
                out += ',';
            }
            out += json(result.frequencies[j]);
        }
        std::printf("%s]}\n", out.c_str());
    } catch (const std::exception& error) {
        std::printf("{\"error\":\"%s\"}\n", error.what());
        return 1;
    }
    return 0;
}
