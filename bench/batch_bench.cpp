// How long allele-mle-batch takes, and how much memory it holds, on inputs
// at the scale of a large field study. Writes, into DIR (build/batch-bench
// unless given), from a fixed seed:
// - samples.csv: the samples form, 1,000,000 rows: 10 populations, 50 markers,
//   2,000 samples each, up to 4 alleles per sample and marker (a sample is
//   an uninfected host, `none` at every marker typed, or an infected one),
//   listed sample by sample so that consecutive rows belong to different
//   data sets;
// - counts_hosts.csv and counts_infected.csv: the counts form, 10,000 data
//   sets (100 populations, 100 markers) of 20 alleles each, complete samples
//   and the partial samples of their infected hosts;
// - compare_hosts.csv and compare_infected.csv: 1,000 markers of 20 alleles
//   in 10 populations, 5 complete and 5 partial;
// then runs the program on each of the first three (output to /dev/null,
// every interval computed; the counts on one thread and on two) and with
// --compare on the last two together, and prints the wall-clock and CPU time
// and the largest resident memory.
//
// Run: build/batch_bench [DIR]   (see docs/performance.md)
// Or:  build/batch_bench --counts SETS FILE   writes only a counts file of
//      SETS data sets of 20 alleles (complete samples), for measuring
//      memory at other sizes: 10^6 data sets make about 400 MB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef ALLELE_MLE_BATCH_PROGRAM
#define ALLELE_MLE_BATCH_PROGRAM "build/allele-mle-batch"
#endif

namespace {

constexpr int POPULATIONS = 10;
constexpr int MARKERS = 50;
constexpr int SAMPLES = 2000;
constexpr std::int64_t SAMPLE_ROWS = 1000000;

// Names are built by appending: g++ 12 warns falsely (-Wrestrict) about
// chains of + on strings.
std::string name(std::string_view prefix, int i, bool two_digits = false)
{
    std::string text(prefix);
    if (two_digits && i < 10) {
        text += '0';
    }
    text += std::to_string(i);
    return text;
}

// Per sample: an uninfected host (15 %) or an infected one. Per sample and
// marker: missing (30 %), or typed: an uninfected host shows nothing (the
// allele `none`), except that it is never typed at every fifth marker, which
// so is a partial sample; an infected one shows 1 to 4 alleles of 16 (with
// weights 35, 13, 5 and 2), at every marker typed for it. About 1.0 rows
// each. Rows beyond 1,000,000 are dropped; any short of it are repeats of the
// first rows, which count once.
void write_samples(const std::filesystem::path& file)
{
    std::mt19937_64 random(20261212);
    std::bernoulli_distribution uninfected_of(0.15);
    std::discrete_distribution<int> alleles_of({30, 35, 13, 5, 2});  // 0: not typed
    std::uniform_int_distribution<int> allele_of(1, 16);
    std::string text = "population,sample,marker,allele\n";
    std::vector<std::string> first_rows;
    std::int64_t rows = 0;
    for (int p = 1; p <= POPULATIONS && rows < SAMPLE_ROWS; ++p) {
        for (int s = 1; s <= SAMPLES && rows < SAMPLE_ROWS; ++s) {
            const bool uninfected = uninfected_of(random);
            for (int m = 1; m <= MARKERS && rows < SAMPLE_ROWS; ++m) {
                const int alleles = alleles_of(random);
                if (alleles == 0 || (uninfected && m % 5 == 0)) {
                    continue;
                }
                std::string start = name("pop", p, true);
                start += name(",s", s);
                start += name(",marker", m, true);
                start += ',';
                std::array<bool, 17> used{};
                for (int k = 0; k < (uninfected ? 1 : alleles) && rows < SAMPLE_ROWS; ++k) {
                    std::string row = start;
                    if (uninfected) {
                        row += "none";
                    } else {
                        int allele = allele_of(random);
                        while (used.at(static_cast<std::size_t>(allele))) {
                            allele = allele_of(random);
                        }
                        used.at(static_cast<std::size_t>(allele)) = true;
                        row += name("a", allele, true);
                    }
                    row += '\n';
                    if (first_rows.size() < 100000) {
                        first_rows.push_back(row);
                    }
                    text += row;
                    ++rows;
                }
            }
        }
    }
    for (std::size_t i = 0; rows < SAMPLE_ROWS; ++i, ++rows) {
        text += first_rows.at(i);
    }
    std::ofstream(file, std::ios::binary) << text;
}

// Hosts simulated under the model: Lambda between 0.2 and 3, frequencies
// proportional to 1 / j over 20 alleles, M from 100 to 1000 hosts; each
// allele is carried with probability 1 - exp(-Lambda p_j).
class host_simulation {
public:
    static constexpr int ALLELES = 20;

    explicit host_simulation(const std::uint64_t seed) : random_(seed)
    {
        for (std::size_t j = 0; j < ALLELES; ++j) {
            weights_.at(j) = 1.0 / static_cast<double>(j + 1);
            total_ += weights_.at(j);
        }
    }

    struct sample {
        int hosts = 0;
        int infected = 0;
        std::array<int, ALLELES> counts{};
    };

    sample next()
    {
        const double lambda = lambda_of_(random_);
        sample drawn;
        drawn.hosts = hosts_of_(random_);
        for (int h = 0; h < drawn.hosts; ++h) {
            bool any = false;
            for (std::size_t j = 0; j < ALLELES; ++j) {
                if (uniform_(random_) < 1.0 - std::exp(-lambda * weights_.at(j) / total_)) {
                    ++drawn.counts.at(j);
                    any = true;
                }
            }
            drawn.infected += any ? 1 : 0;
        }
        return drawn;
    }

private:
    std::mt19937_64 random_;
    std::uniform_real_distribution<double> lambda_of_{0.2, 3.0};
    std::uniform_int_distribution<int> hosts_of_{100, 1000};
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
    std::array<double, ALLELES> weights_{};
    double total_ = 0.0;
};

// The rows of one simulated data set, each ending in n (hosts or infected).
void add_rows(std::string& text, const int population, const int marker,
              const host_simulation::sample& drawn, const int n)
{
    std::string start = name("pop", population);
    start += name(",marker", marker);
    for (std::size_t j = 0; j < host_simulation::ALLELES; ++j) {
        text += start;
        text += name(",a", static_cast<int>(j) + 1);
        text += name(",", drawn.counts.at(j));
        text += name(",", n);
        text += '\n';
    }
}

// `populations` populations of 100 markers: the complete samples, and in the
// partial file (when named) the infected hosts of the same simulation.
void write_counts(const std::filesystem::path& hosts_file,
                  const std::filesystem::path& infected_file, const int populations = 100)
{
    host_simulation simulation(1212);
    std::ofstream hosts_out(hosts_file, std::ios::binary);
    std::ofstream infected_out;
    if (!infected_file.empty()) {
        infected_out.open(infected_file, std::ios::binary);
    }
    std::string hosts_text = "population,marker,allele,count,hosts\n";
    std::string infected_text = "population,marker,allele,count,infected\n";
    for (int p = 1; p <= populations; ++p) {
        for (int m = 1; m <= 100; ++m) {
            const host_simulation::sample drawn = simulation.next();
            add_rows(hosts_text, p, m, drawn, drawn.hosts);
            add_rows(infected_text, p, m, drawn, drawn.infected);
        }
        hosts_out << hosts_text;
        hosts_text.clear();
        if (infected_out.is_open()) {
            infected_out << infected_text;
        }
        infected_text.clear();
    }
}

// For --compare: 1,000 markers typed in 10 populations, each with a Lambda
// of its own; populations 1 to 5 as complete samples, 6 to 10 as the partial
// samples of their infected hosts.
void write_comparison(const std::filesystem::path& hosts_file,
                      const std::filesystem::path& infected_file)
{
    host_simulation simulation(2026);
    std::string hosts_text = "population,marker,allele,count,hosts\n";
    std::string infected_text = "population,marker,allele,count,infected\n";
    for (int p = 1; p <= 10; ++p) {
        for (int m = 1; m <= 1000; ++m) {
            const host_simulation::sample drawn = simulation.next();
            if (p <= 5) {
                add_rows(hosts_text, p, m, drawn, drawn.hosts);
            } else {
                add_rows(infected_text, p, m, drawn, drawn.infected);
            }
        }
    }
    std::ofstream(hosts_file, std::ios::binary) << hosts_text;
    std::ofstream(infected_file, std::ios::binary) << infected_text;
}

// Runs the program with the arguments, inputs among them, with its output to
// /dev/null; prints the wall-clock and CPU time and the largest resident set.
bool time_program(const std::string& label, std::vector<std::string> arguments,
                  const std::vector<std::filesystem::path>& inputs)
{
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = ALLELE_MLE_BATCH_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::uintmax_t size = 0;
    for (const std::filesystem::path& input : inputs) {
        size += std::filesystem::file_size(input);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::cerr << "cannot run " << program << '\n';
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    std::printf("%-30s %6.2f MB  %6.2f s wall  %6.2f s CPU  %6.1f MB resident at most  status %d\n",
                label.c_str(), static_cast<double>(size) / 1e6, took.count(),
                seconds(usage.ru_utime) + seconds(usage.ru_stime),
                static_cast<double>(usage.ru_maxrss) / 1024.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--counts") {
        // Only the file: SETS data sets (a multiple of 100) of complete
        // samples, as counts_hosts.csv holds 10,000 of them.
        const long sets = std::strtol(arguments[1].c_str(), nullptr, 10);
        if (sets < 100 || sets % 100 != 0 || sets > 100000000) {
            std::cerr << "batch_bench --counts SETS FILE: SETS is a multiple of 100\n";
            return 2;
        }
        write_counts(arguments[2], {}, static_cast<int>(sets / 100));
        return 0;
    }
    // One folder at most, and no option: --help or a misspelt --counts
    // would otherwise become a folder of that name.
    if (arguments.size() > 1 || (!arguments.empty() && arguments[0].starts_with('-'))) {
        std::cerr << "usage: batch_bench [DIR]\n"
                     "       batch_bench --counts SETS FILE\n";
        return 2;
    }
    const std::filesystem::path dir = arguments.empty() ? "build/batch-bench" : arguments[0];
    std::filesystem::create_directories(dir);
    // The inputs are written by a child process of their own: a process
    // started from this one counts this one's memory at the start as its
    // own largest (Linux carries it over through exec), so this one stays
    // small.
    const pid_t writer = fork();
    if (writer == 0) {
        write_samples(dir / "samples.csv");
        write_counts(dir / "counts_hosts.csv", dir / "counts_infected.csv");
        write_comparison(dir / "compare_hosts.csv", dir / "compare_infected.csv");
        std::_Exit(0);
    }
    int written = 0;
    if (writer < 0 || waitpid(writer, &written, 0) != writer || !WIFEXITED(written) ||
        WEXITSTATUS(written) != 0) {
        std::cerr << "cannot write the inputs into " << dir << '\n';
        return 1;
    }
    bool fine = true;
    {
        const std::filesystem::path input = dir / "samples.csv";
        fine = time_program("samples.csv", {input.string()}, {input}) && fine;
    }
    // 10,000 data sets of 20 alleles, every interval, on one thread and on two.
    for (const char* name : {"counts_hosts.csv", "counts_infected.csv"}) {
        const std::filesystem::path input = dir / name;
        for (const char* threads : {"1", "2"}) {
            fine = time_program(std::string(name) + ", " + threads +
                                    (*threads == '1' ? " thread" : " threads"),
                                {"--threads", threads, input.string()}, {input}) &&
                   fine;
        }
    }
    const std::vector<std::filesystem::path> compared = {dir / "compare_hosts.csv",
                                                         dir / "compare_infected.csv"};
    fine = time_program("--compare", {"--compare", compared[0].string(), compared[1].string()},
                        compared) &&
           fine;
    return fine ? 0 : 1;
}
