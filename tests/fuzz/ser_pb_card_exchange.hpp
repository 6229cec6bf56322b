// One iteration of the card harness: a card read or written over a fresh
// pseudo-terminal against the hostile controller.
#pragma once
#include <string>

namespace serpb
{

struct Outcome
{
    bool finding = false;
    std::string what;
};

// Everything it does follows from the seed and its number, but for where
// the machine's timing makes the receiver refuse a block; `read` is set to
// what it did.
Outcome iteration(unsigned seed, long n, bool& read);

} // namespace serpb
