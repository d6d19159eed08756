/*
 * Reads the planner's options with CLI11 into an options value. Each option is taken as text and
 * judged by a check that returns an empty string to accept it, or else the refusal to show. Only
 * after app.parse has run those checks are the texts turned into numbers, so the conversions can
 * take their values for granted. The frequencies are scaled to add up to 1 inside the same try as
 * the parse, so their refusals end the program as a usage error, like any other option's.
 */
#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include <CLI/CLI.hpp>

#include "command_line_texts.h"

namespace allele_mle::plan {
namespace {

using command_line::decimal_of;
using command_line::whole_number_check;
using command_line::whole_of;

// The parts between commas, without the spaces around them.
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    // Each pass takes the text up to the next comma; an empty text or a trailing comma gives an
    // empty part, so "a," splits into "a" and "".
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // For the last part comma is npos, and substr clamps the too-large count to the end of the
        // text.
        std::string_view part = text.substr(start, comma - start);
        // A part of spaces only has no first non-space, and the min turns npos into the whole
        // length, leaving it empty.
        part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
        // On an empty part find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing more
        // is removed.
        part.remove_suffix(part.size() - (part.find_last_not_of(' ') + 1));
        parts.push_back(part);
        if (comma == std::string_view::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// A number written with a decimal comma, 1,5 for 1.5: the refusal then says
// how to write it.
std::string with_point(const std::string& text, const std::string& refusal)
{
    std::string pointed = text;
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    // The hint is added only where the text held a comma and reads as a number once the commas are
    // points: "1,5" gives the hint with 1.5, while "abc" keeps the plain refusal.
    if (pointed != text && decimal_of(pointed)) {
        return refusal + " (\"" + text + "\": write the decimal point as a point, " + pointed + ")";
    }
    return refusal;
}

std::string check_lambda(const std::string& text)
{
    const auto lambda = decimal_of(text);
    // A NaN fails both comparisons and is refused like any text that is no number.
    return lambda && *lambda > 0.0 && *lambda <= MAX_LAMBDA
               ? ""
               : with_point(text, "Lambda must be a number above 0 and at most 100");
}

std::string check_frequencies(const std::string& text)
{
    bool any = false;
    // Every part must be a number and none negative, and at least one must be above 0; that is
    // what lets frequencies_of later dereference each part and divide by the largest.
    for (const std::string_view part : split(text)) {
        const auto p = decimal_of(part);
        if (!p) {
            return "\"" + std::string(part) + "\" is not a number";
        }
        if (*p < 0.0) {
            return "a frequency cannot be negative (" + std::string(part) + ")";
        }
        any = any || *p > 0.0;
    }
    return any ? "" : "the frequencies cannot all be 0";
}

std::string check_sizes(const std::string& text)
{
    for (const std::string_view part : split(text)) {
        const auto n = whole_of<std::int64_t>(part);
        // Each size is a whole number from 1 to MAX_SIZE; repeats and order are dealt with after
        // the parse.
        if (!n || *n < 1 || *n > MAX_SIZE) {
            return "\"" + std::string(part) + "\" is not a number of hosts from 1 to 10000000";
        }
    }
    return "";
}

std::string check_width(const std::string& text)
{
    const auto width = decimal_of(text);
    return width && *width > 0.0 ? "" : with_point(text, "the width must be a number above 0");
}

std::string check_level(const std::string& text)
{
    const auto level = decimal_of(text);
    // Both ends are excluded: 0.5 and 1 themselves are refused.
    return level && *level > 0.5 && *level < 1.0
               ? ""
               : with_point(text, "the level must lie between 0.5 and 1");
}

std::string check_quantile(const std::string& text)
{
    const auto q = decimal_of(text);
    return q && *q > 0.0 && *q < 1.0
               ? ""
               : with_point(text,
                            "the quantile must lie between 0 and 1 (0.5 the median, 0.9 the "
                            "90th percentile)");
}

// The frequencies as given, scaled to add up to 1: divided by their sum
// where it is 1 or 100 within a part in a million (or whatever it is, asked
// to normalise); where the sum overflows, divided by the largest first. Throws
// CLI::ValidationError where they add up to anything else, or where one of
// them, beside the largest, is too small to be a double.
std::vector<double> frequencies_of(const std::string& text, const bool normalise)
{
    std::vector<double> p;
    double largest = 0.0;
    for (const std::string_view part : split(text)) {
        // check_frequencies has already accepted each part, so decimal_of gives a value; largest
        // ends above 0 because one part is above 0.
        p.push_back(*decimal_of(part));
        largest = std::max(largest, p.back());
    }
    // scaled_sum is at least 1, since the largest contributes exactly 1, and it stays finite where
    // sum overflows.
    double scaled_sum = 0.0;  // of p_j / largest
    double sum = 0.0;         // infinity past the largest double
    for (const double q : p) {
        scaled_sum += q / largest;
        sum += q;
    }
    // The sum must lie within 1e-6 of 1, or within 1e-4 of 100: 0.3,0.7 and 30,70 both pass;
    // 0.3,0.6 does not without --normalize.
    const bool adds_up = std::fabs(sum - 1.0) <= 1e-6 || std::fabs(sum - 100.0) <= 100.0 * 1e-6;
    if (!normalise && !adds_up) {
        const std::string total =
            std::isinf(sum) ? "more than 1.8e+308" : tabular::format_number(sum, 7);
        // A 0 followed by whole digits, as 0,4 reads: a decimal comma.
        std::string hint;
        const std::vector<std::string_view> parts = split(text);
        // For "0,4,0,6" the parts are "0", "4", "0", "6": a "0" followed by a run of digits is
        // taken as a decimal comma and adds the hint.
        for (std::size_t j = 0; j + 1 < parts.size(); ++j) {
            if (parts[j] == "0" &&
                parts[j + 1].find_first_not_of("0123456789") == std::string_view::npos) {
                hint =
                    "; the frequencies are separated by commas, so write each with a decimal "
                    "point (0.4,0.6)";
            }
        }
        throw CLI::ValidationError("--frequencies", "the frequencies add up to " + total +
                                                        ", not 1 (nor 100 as percentages): give "
                                                        "every allele, or --normalize to scale "
                                                        "them to add up to 1" +
                                                        hint);
    }
    for (std::size_t j = 0; j < p.size(); ++j) {
        const double given = p[j];
        // Where sum overflowed, the division goes through the largest first: for 1e308,1e308 the
        // largest is 1e308, scaled_sum is 2, and each becomes 0.5. A given 0 stays 0 either way.
        p[j] = std::isfinite(sum) ? given / sum : given / largest / scaled_sum;
        // A frequency above 0 that divides down below the least normal double (subnormal or 0) is
        // refused; the negated comparison also catches a NaN.
        if (given > 0.0 && !(p[j] >= std::numeric_limits<double>::min())) {
            throw CLI::ValidationError("--frequencies",
                                       "the frequency " + std::string(split(text)[j]) +
                                           " is too small beside the others to be worked with");
        }
    }
    return p;
}

// A check of an option's text that adds nothing to the option's line in the
// help, where its type name stands.
CLI::Validator checked(std::string (*check)(const std::string&))
{
    // The lambda hands back the check's text, which CLI11 takes as a pass when empty and as the
    // refusal otherwise.
    return {[check](const std::string& text) { return check(text); }, ""};
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, options& chosen)
{
    CLI::App app{
        "How many hosts a study needs: simulates data sets of each size from the model,\n"
        "fits them exactly and reports how wide the intervals come out, how often they hold\n"
        "Lambda, and how often the data are degenerate.",
        "allele-mle-plan"};
    app.set_version_flag("--version", "allele-mle-plan 1.0.0");
    std::string model;
    std::string lambda;
    std::string frequencies;
    std::string sizes;
    std::string width;
    std::string frequency_width;
    // The defaults are kept as text, like what the user types, so the same conversions after the
    // parse handle given and default values alike.
    std::string level = "0.95";
    std::string simulations = std::to_string(DEFAULT_SIMULATIONS);
    std::string seed = std::to_string(DEFAULT_SEED);
    // hardware_concurrency may report 0, so at least one thread is kept.
    std::string threads = std::to_string(std::max(1U, std::thread::hardware_concurrency()));
    std::string format = "table";
    std::string width_quantile = "0.5";
    std::string digits;
    bool normalise = false;
    app.add_option("--model", model,
                   "complete (M hosts, infected or not) or partial (N infected hosts)")
        ->required()
        ->check(CLI::IsMember({"complete", "partial"}));
    app.add_option("--lambda", lambda, "The mean number of infections per host, 0 < L <= 100")
        ->required()
        ->check(checked(check_lambda))
        ->type_name("L");
    app.add_option("--frequencies", frequencies,
                   "The allele frequencies p1,p2,..., adding up to 1 (or 100 as percentages)")
        ->required()
        ->check(checked(check_frequencies))
        ->type_name("P1,P2,...");
    app.add_flag("--normalize", normalise,
                 "Scale the frequencies to add up to 1, whatever they add up to");
    auto* hosts_option =
        app.add_option("--hosts", sizes, "The sizes to evaluate: hosts (infected hosts if partial)")
            ->check(checked(check_sizes))
            ->type_name("N1,N2,...");
    auto* width_option =
        app.add_option("--width", width,
                       "Search the smallest size whose median Lambda interval is at most W wide")
            ->check(checked(check_width))
            ->type_name("W");
    auto* frequency_option =
        app.add_option("--frequency-width", frequency_width,
                       "Search the smallest size whose median widest frequency interval is at "
                       "most W wide")
            ->check(checked(check_width))
            ->type_name("W");
    // --hosts cannot be given with either search option, but --width and --frequency-width can be
    // given together.
    hosts_option->excludes(width_option)->excludes(frequency_option);
    app.add_option("--width-quantile", width_quantile,
                   "The quantile of the simulated widths the search holds to the width: 0.5 the "
                   "median, 0.9 the 90th percentile")
        ->check(checked(check_quantile))
        ->type_name("Q")
        ->capture_default_str();
    app.add_option("--level", level, "Confidence level of the intervals, 0.5 < X < 1")
        ->check(checked(check_level))
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--simulations", simulations, "Data sets simulated per size")
        ->check(whole_number_check(std::int64_t{1}, MAX_SIZE,
                                   "the number of simulations must be a whole number from 1 "
                                   "to 10000000"))
        ->type_name("R")
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed of the simulations; the same seed, the same figures")
        ->check(whole_number_check(std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(),
                                   "the seed must be a whole number from 0 to 2^64 - 1"))
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--threads", threads, "Threads that simulate; the figures do not depend on it")
        ->check(whole_number_check(1U, 256U, "the number of threads must be from 1 to 256"))
        ->type_name("T")
        ->default_str("the cores");
    app.add_option("--format", format, "Output format: table (aligned columns), csv or tsv")
        ->check(CLI::IsMember({"table", "csv", "tsv"}))
        ->capture_default_str();
    app.add_flag("--quiet", chosen.quiet, "Write no progress on standard error");
    app.add_option("--digits", digits,
                   "Significant digits written, 1 to 17 (default: all in csv and tsv, 6 in a "
                   "table)")
        ->check(whole_number_check(1, tabular::MAX_DIGITS,
                                   "the digits must be a whole number from 1 to 17"))
        ->type_name("N");
    // The refusal of the frequencies as a whole is thrown inside this try, so it reaches the same
    // catch as the parse's own errors.
    try {
        app.parse(argc, argv);
        // CLI11 cannot express "one of these three"; with none of them the program would have
        // neither sizes to evaluate nor a width to search for.
        if (sizes.empty() && width.empty() && frequency_width.empty()) {
            throw CLI::ValidationError(
                "give the sizes to evaluate (--hosts) or a width to search for "
                "(--width or --frequency-width)");
        }
        // This must follow app.parse: frequencies_of relies on check_frequencies having accepted
        // every part.
        chosen.planned.frequencies = frequencies_of(frequencies, normalise);
    } catch (const CLI::ParseError& failure) {
        // CLI11 reports --help and --version as ParseError too, so this one call decides the
        // status for a help text, a version line and a wrong option.
        return command_line::status_after(app, failure, "allele-mle-plan", EXIT_USAGE, EXIT_FAILED);
    }

    // From here each text has passed its check, or is a default that would, so every dereference
    // below finds a value.
    study& planned = chosen.planned;
    planned.model = model == "complete" ? sample_model::complete : sample_model::partial;
    planned.lambda = *decimal_of(lambda);
    planned.width_quantile = *decimal_of(width_quantile);
    planned.level = *decimal_of(level);
    planned.simulations = *whole_of<std::int64_t>(simulations);
    planned.seed = *whole_of<std::uint64_t>(seed);
    planned.threads = *whole_of<unsigned>(threads);
    // The sizes are sorted and repeats dropped: "100,50,100" gives 50 and 100.
    if (!sizes.empty()) {
        for (const std::string_view part : split(sizes)) {
            chosen.sizes.push_back(*whole_of<std::int64_t>(part));
        }
        std::sort(chosen.sizes.begin(), chosen.sizes.end());
        chosen.sizes.erase(std::unique(chosen.sizes.begin(), chosen.sizes.end()),
                           chosen.sizes.end());
    }
    // Each target is set only when given, so a search may hold either width or both.
    if (!width.empty()) {
        chosen.targets.lambda = decimal_of(width);
    }
    if (!frequency_width.empty()) {
        chosen.targets.frequency = decimal_of(frequency_width);
    }
    const std::map<std::string, tabular::output_format> formats = {
        {"csv", tabular::output_format::csv},
        {"tsv", tabular::output_format::tsv},
        {"table", tabular::output_format::table}};
    // IsMember admits only these three names, so at always finds the format.
    chosen.format = formats.at(format);
    if (!digits.empty()) {
        // Left empty without --digits, so the writer picks the format's own count.
        chosen.digits = whole_of<int>(digits);
    }
    return std::nullopt;
}

}  // namespace allele_mle::plan
