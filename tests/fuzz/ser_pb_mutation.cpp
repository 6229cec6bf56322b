/*
 * Draws a random set of mutations and applies them to a byte stream; `mutated` does what
 * `Line::mutate` does, but without a line. Indices count from the stream's start, so successive
 * calls pass the index where their bytes begin.
 */
#include "fuzz/ser_pb_mutation.hpp"

#include "fuzz/ser_pb_common.hpp"

namespace serpb
{

std::vector<Mutation> mutations(std::mt19937& rng, std::size_t length, bool all)
{
    std::vector<Mutation> out;
    // One to three mutations.
    const int count = 1 + int(rng() % 3);
    for (int i = 0; i < count; ++i)
    {
        Mutation m{};
        const unsigned kinds = all ? 5 : 3;
        const unsigned pick = unsigned(rng() % kinds);
        // With `all`, `pick` indexes the Kind enumerators in order; otherwise its three values map
        // to change, drop and silence.
        m.kind = all ? Mutation::Kind(pick)
                     : (pick == 0   ? Mutation::change
                        : pick == 1 ? Mutation::drop
                                    : Mutation::silence);
        // `length` must be nonzero.
        m.at = rng() % length;
        const unsigned char special[] = {STX, ETX, DLE, NAK, '0', '?', 0x30, 0x3F};
        // Three times in four the value comes from the framing and special set, otherwise from any
        // byte.
        m.value = (rng() % 4) ? special[rng() % sizeof special] : static_cast<unsigned char>(rng());
        out.push_back(m);
    }
    return out;
}

std::string mutated(const std::string& bytes, std::size_t index,
                    const std::vector<Mutation>& mutations, bool& changed)
{
    std::string out;
    for (unsigned char c : bytes)
    {
        const std::size_t at = index++;
        const unsigned char sent = c;
        bool keep = true;
        for (const Mutation& m : mutations)
        {
            // A silence removes its own byte and every later one.
            if (m.at != at && !(m.kind == Mutation::silence && at >= m.at))
                continue;
            switch (m.kind)
            {
            case Mutation::change:
                c = m.value;
                break;
            case Mutation::drop:
            case Mutation::silence:
                keep = false;
                changed = true;
                break;
            case Mutation::add:
                out += char(m.value);
                changed = true;
                break;
            case Mutation::twice:
                out += char(c);
                changed = true;
                break;
            }
        }
        changed = changed || c != sent;
        if (keep)
            out += char(c);
    }
    return out;
}

} // namespace serpb
