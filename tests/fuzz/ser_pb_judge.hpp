// Judging a block against its reference: a finding, one that what the
// machine measurably did explains, or none.
#pragma once
#include "fuzz/ser_pb_reference.hpp"

#include <string>

namespace serpb
{

struct Outcome
{
    enum Kind
    {
        none,
        explained, // a time finding within what the machine took
        time,      // an answer early or late, a block past its bound
        verdict    // accepted or refused against the reader, wrong data, a crash
    } kind = none;
    bool early = false; // of time: an answer before the reader's
    std::size_t block = 0;
    std::string what;
    nanoseconds longest{0}; // the longest block
    int atLimit = 0;        // blocks judged firmly at 20 or more empty reads

    bool finding() const { return kind >= time; }
};

Outcome found(Outcome::Kind kind, std::size_t block, const std::string& what);
// The graver of two.
Outcome graver(const Outcome& a, const Outcome& b);

// One block read, `data` what it stored.
Outcome judgeRead(const Reference& r, const BlockRun& b, std::size_t k, const unsigned char* data,
                  const std::deque<Stop>& stops);
// Whether a block read was judged firmly at the poll limit.
bool firmAtLimit(const Reference& r);
// One block written: within the sender's own waits and the machine's share.
Outcome judgeWrite(const BlockRun& b, std::size_t k);

} // namespace serpb
