// The block's receiver written as the protocol's loop, on the virtual line,
// to prove the reference apart from it: one character at a time, each read
// waiting up to 120 ms for one, a 100 ms pause after an empty read; the
// 21st empty poll ends the block, after one more read (the leniency that
// the receiver declares, and its reference with it), and no read starts
// past the longest block it accepts. Its pauses are sleeps: a character
// that comes in one is taken, and answered, at the pause's end. Its
// time-outs run from its own wake-ups: it runs on lines without hold-ups.
#pragma once
#include "fixtures/VirtualLine.hpp"

#include <vector>

namespace serpb
{

struct Pause
{
    fixtures::LineScript::Duration from, to; // from the block's start
};

// True when accepted, *length (the capacity on entry) then the bytes
// stored. Its pauses go to `pauses`.
bool plainReader(fixtures::VirtualLine& line, unsigned char* buffer, unsigned short* length,
                 unsigned short expected, std::vector<Pause>& pauses);

} // namespace serpb
