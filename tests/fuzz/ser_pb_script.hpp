// The block harness's mutation loop: the script of one block on a line on
// virtual time, from a seed and an iteration number. The far end plays a
// plan (ser_pb_plan) with a frame: its arrivals aimed at the reader's polls,
// reckoned from what it has sent as that reader sees it; and the receiving
// thread is held up (late wake-ups, stops), signalled in its waits, or
// stopped by the flag, at random or at the reader's edges.
#pragma once
#include "fixtures/VirtualLine.hpp"

#include <string>

namespace serpb
{

struct Block
{
    fixtures::LineScript script;
    unsigned short capacity = 256, expected = 0;
    std::string name; // what it does, for the report
};

// Everything follows from the seed and the number. Without `heldUp` the
// receiving thread is never held up nor the stop flag set.
Block block(unsigned seed, long n, bool heldUp);

} // namespace serpb
