/*
 * Follows a block's frame one character at a time: characters before STX are skipped, then come
 * four-digit length and number fields, data pairs until ETX, and a four-digit CRC. Once the end
 * leaves open, take returns it for every later character, so decode can stop at the first decision
 * and report its index.
 */
#include "fuzz/ser_pb_decoder.hpp"

#include "fixtures/SimController.hpp"
#include "fuzz/ser_pb_common.hpp"

namespace serpb
{

Decoder::Decoder(unsigned short capacity, unsigned short expected)
    : capacity_(capacity), expected_(expected)
{
}

Decoded::End Decoder::decide(Decoded::End end)
{
    // Recorded so that later characters change nothing.
    d_.end = end;
    return end;
}

Decoded::End Decoder::take(unsigned char c)
{
    if (d_.end != Decoded::open)
        return d_.end;
    switch (state_)
    {
    case State::stx:
        if (c == STX)
            state_ = State::length;
        return Decoded::open;
    case State::data:
        return datum(c);
    default:
        return field(c);
    }
}

Decoded::End Decoder::datum(unsigned char c)
{
    // ETX ends the data wherever it comes, even mid-pair, leaving any half byte in high_ unused.
    if (c == ETX)
        state_ = State::crc;
    else if (high_ < 0)
        high_ = c & 0x0F;
    else if (d_.index >= size_)
        return decide(Decoded::refused);
    else
    {
        // A pair's second character stores its byte; the check above refuses at the second
        // character of any pair beyond the declared length, so index never passes size_.
        d_.buffer[d_.index++] = static_cast<unsigned char>((high_ << 4) | (c & 0x0F));
        high_ = -1;
    }
    return Decoded::open;
}

Decoded::End Decoder::field(unsigned char c)
{
    // Fields collect four nibbles, high first; e.g. '0','1','0','0' give 0x100, which is 256.
    value_ = (value_ << 4) | (c & 0x0Fu);
    if (++digits_ < 4)
        return Decoded::open;
    const unsigned value = value_;
    digits_ = 0;
    value_ = 0;
    switch (state_)
    {
    case State::length:
        size_ = value;
        state_ = State::number;
        // A length above capacity refuses at its fourth digit; a zero length passes, and its CRC
        // then covers no bytes.
        return size_ > capacity_ ? decide(Decoded::refused) : Decoded::open;
    case State::number:
        state_ = State::data;
        return value != expected_ ? decide(Decoded::refused) : Decoded::open;
    default:
        // Over the whole length: the buffer is zero beyond what came.
        return decide(value == fixtures::SimController::crc(d_.buffer.data(), size_)
                          ? Decoded::accepted
                          : Decoded::refused);
    }
}

// `at` is set only on a decision; an undecided result keeps it at 0.
Decoded decode(const std::string& in, std::size_t from, unsigned short capacity,
               unsigned short expected)
{
    Decoder d(capacity, expected);
    for (std::size_t i = from; i < in.size(); ++i)
        if (d.take(static_cast<unsigned char>(in[i])) != Decoded::open)
        {
            Decoded out = d.result();
            out.at = i;
            return out;
        }
    return d.result();
}

} // namespace serpb
