// The reference for one block read: what a reader of one character at a
// time makes of the peer's bytes, on their measured times, within the
// receiver's declared allowance and within the machine's share.
#pragma once
#include "fuzz/ser_pb_line.hpp"

#include <array>
#include <deque>
#include <vector>

namespace serpb
{

// What that reader makes of the characters from `from` on, whatever their
// times: accepted or refused at a character, or not yet decided.
struct Decoded
{
    enum End
    {
        accepted,
        refused,
        open
    } end = open;
    std::size_t at = 0; // the deciding character
    // An ETX before the characters that the length declares: the frame
    // ended before a receiver could know it would.
    bool early = false;
    // Refused for a byte beyond the length, where the ETX and CRC were due:
    // a receiver that napped until they would be there answers up to three
    // characters after the refusing one.
    bool runsOn = false;
    unsigned index = 0; // bytes stored
    std::array<unsigned char, 256> buffer{};
};

// That reader's frame, a character at a time.
class Decoder
{
public:
    explicit Decoder(unsigned short expected);
    // The next character: the block accepted or refused at it, or still open.
    Decoded::End take(unsigned char c);
    // Past STX: the reader has answered it.
    bool started() const { return state_ != State::stx; }
    const Decoded& result() const { return d_; }

private:
    enum class State
    {
        stx,
        length,
        number,
        data,
        crc
    };
    Decoded::End datum(unsigned char c);
    Decoded::End field(unsigned char c);
    Decoded::End decide(Decoded::End end);

    unsigned short expected_;
    State state_ = State::stx;
    Decoded d_;
    unsigned value_ = 0, digits_ = 0, size_ = 0;
    int high_ = -1;
};

Decoded decode(const std::vector<unsigned char>& in, std::size_t from, unsigned short expected);

// The ways that reader may go over arrivals known within spans, each seen
// up to `budget` off in all: earlier (lenient: the gaps shortened by that
// much in all) or later (strict: lengthened). Of the ways, those kept are
// the most lenient (or strict) ones: fewest (most) empty reads for the
// budget spent, the current read begun latest (earliest).
class Ways
{
public:
    Ways(Time start, nanoseconds budget, bool lenient);

    void arrive(Span when);
    // Nothing more comes: every way ends.
    void silence();

    bool open() const { return !ways_.empty(); } // some way still reads
    bool ended() const { return ended_; }        // some way ended
    Span ends() const { return ends_; }          // when, over those
    Span reads() const;                          // where the current read began, over the open
    // Empty reads: the fewest (lenient) or most (strict) of the open ways.
    int empties() const;

private:
    struct Way
    {
        Reader reader;
        nanoseconds used;
    };
    void take(Way w, Time seen, nanoseconds used, std::vector<Way>& next);
    bool dominates(const Way& a, const Way& b) const;
    void prune(std::vector<Way>& ways) const;

    nanoseconds budget_;
    bool lenient_;
    std::vector<Way> ways_;
    bool ended_ = false;
    Span ends_{};
};

// One block as the editor's side ran it.
struct BlockRun
{
    Time start, end;
    int rc = 0;
    unsigned short length = 0;
    CoreTimes before, after; // the calling thread's, at start and end
};

struct Reference
{
    Decoded frame;
    bool decided = false; // the deciding character came
    // The reader on the measured times (`measured`: at their latest),
    // lenient by the allowance, by the allowance and the machine's share,
    // strict, and strict by the machine's share.
    Ways measured, lenient, lenientMachine, strict, strictMachine;
    nanoseconds machine{0}; // what the machine took of the receiver in the block
    nanoseconds tail{0};    // and from the last write that counts to the answer
    // How much later than that reader's a schedule of its reads and pauses
    // may run, as its wake-ups end late: for a block's worth of empty reads,
    // and for the empty reads before its answer.
    nanoseconds drift{0}, answerDrift{0};
    Span last{};         // that write: began, and returned with the kernel's handover
    bool mayNap = false; // the line paused before it: the answer may come a nap late
};

// `from`: the block's first character; `b`: the block as run.
Reference referee(const Line& line, const std::deque<Stop>& stops, std::size_t from,
                  const BlockRun& b, unsigned short expected);

} // namespace serpb
