// What the block receiver does with its line and its time, behind one seam:
// the clock, a wait for the next arrival, reads of what is there, the bytes
// it answers and the stop flag. The program binds a port and the monotonic
// clock (ser_pb.cpp); tests bind a line on virtual time.
#pragma once
#include <chrono>
#include <cstdint>

class BlockLine
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~BlockLine() = default;

    virtual Clock::time_point now() = 0;
    // Waits until a character is there or `until` has come; it may return
    // sooner (to look at the stop flag, on a signal). True when the next read
    // has something to give: a character, an error, or on a port the first
    // character within the read's own time-out, which ends before `until`.
    virtual bool wait(Clock::time_point until) = 0;
    // Reads up to *count characters that are there: 0 with *count the
    // characters read, COM_NOTHING when none, or a port error.
    virtual int32_t read(unsigned char* buffer, uint32_t* count) = 0;
    virtual void send(unsigned char byte) = 0;
    virtual bool stopped() = 0;
};
