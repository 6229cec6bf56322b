// What the peer does in an iteration: its mutations of the bytes it sends,
// and for each block it sends, the plan of its pieces and waits.
#pragma once
#include "fuzz/ser_pb_common.hpp"
#include "fuzz/ser_pb_line.hpp"

#include <random>
#include <string>
#include <vector>

namespace serpb
{

// A wait before the peer's next characters: a plain pause, or one aimed at
// `reads` empty reads of the reader, its characters coming mid-way in a
// read (aim 0, `by` off the middle), just past the end of the last empty
// read (1), or just before the end of the next (2), `by` from that end, or
// in the middle of the read that takes them, `by` off it (3: firm against
// the receiver's allowance and a few milliseconds of the machine's).
struct Gap
{
    milliseconds fixed{-1};
    int reads = 0;
    int aim = 0;
    milliseconds by{0};
};

// A stop of the receiving thread in the first piece sent once the block has
// cost `reads` empty reads, after `after` of its characters; that piece at
// the wire's pace when `paced`.
struct StopAt
{
    int reads;
    std::size_t after;
    milliseconds length;
    bool paced;
};

struct Plan
{
    Gap beforeStx{milliseconds(0)};
    milliseconds trickle{0};       // noise before STX this often (0: none),
    int trickleTo = 0;             // until this many empty reads,
    milliseconds trickleOn{0};     // and this much longer where the block ended
    std::vector<std::size_t> cuts; // the frame's pieces end there
    std::vector<Gap> gaps;         // before each piece (the first: after DLE)
    std::vector<bool> paced;       // each piece at the wire's pace or at once
    std::size_t burst = 1;
    int target = -1; // empty reads the block is taken to; the aims adapt
    std::vector<StopAt> stops;
    std::string name; // for the report
};

// How long after the reader's current read began the next characters come.
nanoseconds aimed(int reads, const Gap& g);

// The peer's stream: STX and a 525-byte frame per block (read); DLE, DLE per block (write).
std::vector<Mutation> mutations(std::mt19937& rng, bool read);
// A block sent the usual way.
Plan quick(std::mt19937& rng);
// A block taken to the poll limit.
Plan limit(std::mt19937& rng);

} // namespace serpb
