/*
 * Parses the fuzzers' command line and reads replay folders. `--reader` and `--expect-finding`
 * stand alone; every other flag takes the next argument. Unknown flags are ignored.
 */
#include "fuzz/ser_pb_options.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace serpb
{

Options parse(int argc, char** argv, long iterations)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--reader")
            o.reader = true;
        else if (arg == "--expect-finding")
            o.expectFinding = true;
        else if (i + 1 < argc)
        {
            const std::string value = argv[++i];
            // A value that is not a number reads as 0; `--jobs` is raised to at least 1.
            const long v = std::strtol(value.c_str(), nullptr, 10);
            if (arg == "--iterations")
                o.iterations = v;
            else if (arg == "--seconds")
                o.seconds = v;
            else if (arg == "--seed")
                o.seed = unsigned(v);
            else if (arg == "--jobs")
                o.jobs = unsigned(std::max(1L, v));
            else if (arg == "--replay")
                o.replay = value;
            else if (arg == "--findings")
                o.findings = value;
        }
    }
    // When neither bound is given, the caller's default iteration count applies.
    if (o.iterations < 0 && o.seconds < 0)
        o.iterations = iterations;
    return o;
}

std::vector<std::pair<unsigned, long>> regressions(const std::string& dir)
{
    std::vector<std::pair<unsigned, long>> out;
    std::error_code ec;
    // A missing or unreadable folder gives an empty list rather than an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    {
        std::ifstream in(e.path());
        // Pairs are read until a read fails, so a seed left without a number is dropped.
        for (unsigned seed = 0; in >> seed;)
        {
            long n = 0;
            if (in >> n)
                out.emplace_back(seed, n);
        }
    }
    return out;
}

} // namespace serpb
