// What the far end does in one block of the block harness: its frame with
// the faults of it, and the plan of its noise, pieces, pauses and paces.
#pragma once
#include "fuzz/ser_pb_common.hpp"

#include <random>
#include <string>
#include <vector>

namespace serpb
{

// The frame that follows STX as the far end sends it, the block that the
// receiver expects, and what may follow the frame.
struct Frame
{
    std::string bytes;
    unsigned short capacity = 256, expected = 0;
    std::string tail; // characters after the frame: it runs on
    std::string name; // for the report
};

// A good frame of a block of up to 256 bytes, or one with a fault: a length
// beyond the buffer, data that runs on past its length, ETX early (with the
// CRC of the whole length, so that it is accepted short, or of the bytes
// sent), another number, a wrong CRC; a third of them mutated besides.
Frame frame(std::mt19937& rng);

// A wait before the far end's next characters: a plain pause, or one aimed
// at `reads` empty reads of the reader of one character at a time, its
// characters coming mid-way in a poll (aim 0, `by` off the middle), just
// past the end of the last empty read (1) or just short of the end of the
// next (2), `by` from that end, in the middle of the read that takes them
// (3, `by` off it), or in the middle of a pause (4).
struct Gap
{
    nanoseconds fixed{-1};
    int reads = 0;
    int aim = 0;
    nanoseconds by{0};
};

// How a piece goes on the line: all at once (no pace), or `burst`
// characters at a time, each burst once its last character would be whole
// at `perChar` a character, or one burst every `period`.
struct Pace
{
    nanoseconds perChar{0};
    std::size_t burst = 1;
    nanoseconds period{0};
};

// A hold-up of the receiving thread (a stop, a wait for a core) in the
// first piece sent once the block has cost `reads` empty reads, from the
// arrival of its `after`th character.
struct HoldAt
{
    int reads;
    std::size_t after;
    nanoseconds length;
};

struct Plan
{
    Gap beforeStx{nanoseconds(0)};
    bool stx = true;               // false: the far end never sends STX
    std::string noise;             // just before STX
    nanoseconds trickle{0};        // noise before STX this often (0: none),
    int trickleTo = 0;             // until this many empty reads,
    nanoseconds trickleOn{0};      // and this much longer where the block ended
    std::size_t early = 0;         // frame characters sent with STX, before the DLE
    std::vector<std::size_t> cuts; // the frame's pieces end there
    std::vector<Gap> gaps;         // before each piece
    std::vector<Pace> paces;       // of each piece
    int target = -1;               // empty reads the block is taken to; the aims adapt
    std::vector<HoldAt> holds;
    std::string name; // for the report
};

// Up to `most` characters of noise (at least one), some of them nibble
// characters.
std::string noise(std::mt19937& rng, std::size_t most);

// How long after the reader's current read began the next characters come.
nanoseconds aimed(int reads, const Gap& g);

// A block sent the usual way: up to five pieces, mostly short pauses.
Plan quick(std::mt19937& rng, std::size_t frame);
// A block taken to the poll limit: 20 to 23 empty reads.
Plan limit(std::mt19937& rng, std::size_t frame);

} // namespace serpb
