// The far end's faults of the bytes it sends: a byte changed, dropped, added
// or doubled, or silence from some byte on.
#pragma once
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace serpb
{

struct Mutation
{
    enum Kind
    {
        change,
        drop,
        add,
        twice,
        silence
    } kind;
    std::size_t at; // index in the far end's byte stream
    unsigned char value;
};

// One to three over a stream of `length` bytes: of every kind with `all`,
// else changes, drops and silence. Mostly nibble characters and the framing
// bytes, sometimes any byte.
std::vector<Mutation> mutations(std::mt19937& rng, std::size_t length, bool all);
// `bytes`, the stream's from `index` on, as mutated; `changed` set when any
// byte differs from the one it was asked to send (a later change of the
// same byte may undo an earlier one).
std::string mutated(const std::string& bytes, std::size_t index,
                    const std::vector<Mutation>& mutations, bool& changed);

} // namespace serpb
