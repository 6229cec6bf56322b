// The command line of the block harnesses (ser_pb_blocks.cpp,
// ser_pb_card.cpp) and the iterations named by a folder of regressions.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace serpb
{

struct Options
{
    long iterations = -1, seconds = -1; // by default, `iterations` of parse()
    unsigned seed = 1;
    unsigned jobs = 0; // 0: the harness's own
    bool reader = false, expectFinding = false;
    std::string replay, findings;
};

// --iterations N, --seconds S, --seed S, --jobs J, --replay DIR,
// --findings DIR, --reader, --expect-finding.
Options parse(int argc, char** argv, long iterations);

// The iterations named in the files of a folder, a "seed number" pair a line.
std::vector<std::pair<unsigned, long>> regressions(const std::string& dir);

} // namespace serpb
