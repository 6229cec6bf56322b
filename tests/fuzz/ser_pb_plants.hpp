// Receivers with a fault planted, that the harness must find, and the
// reader of one character at a time itself, in which it must find none.
#pragma once
#include <cstdint>
#include <string>

namespace serpb
{

// As ser_pb_rx_block.
using Receive = int (*)(uint32_t handle, unsigned char* buffer, unsigned short* length,
                        const unsigned short* blockNo);

struct Plant
{
    const char* name;
    Receive receive;
    // What the harness must find, any of: a wrong verdict, an answer before
    // the reader's, one after it; none: nothing at all (the plain reader).
    enum Finds : unsigned
    {
        none = 0,
        verdict = 1,
        early = 2,
        late = 4
    };
    unsigned finds;
    const char* what;
};

// The plant of that name; null when there is none.
const Plant* plant(const std::string& name);
// Their names, for the usage line.
std::string plantNames();

} // namespace serpb
