// One iteration: a card read or written over a fresh pseudo-terminal against
// the hostile controller, each block judged.
#pragma once
#include "fuzz/ser_pb_judge.hpp"
#include "fuzz/ser_pb_plants.hpp"

namespace serpb
{

// Everything it does follows from the seed and its number; `receive` reads
// a block (ser_pb_rx_block, or a plant). With `readsOnly` a write does
// nothing. Sets `read` to what it did.
Outcome iteration(unsigned seed, long n, bool& read, Receive receive, bool readsOnly);

} // namespace serpb
