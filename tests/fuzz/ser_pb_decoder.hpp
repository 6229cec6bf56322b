// A block's frame taken a character at a time, as the protocol reads it,
// whatever the times: noise before STX ignored; length, number, data (ETX
// ends it wherever it comes) and CRC, each character counted by its low
// four bits; accepted or refused at the deciding character.
#pragma once
#include <array>
#include <cstddef>
#include <string>

namespace serpb
{

struct Decoded
{
    enum End
    {
        accepted,
        refused,
        open
    } end = open;
    std::size_t at = 0; // the deciding character
    unsigned index = 0; // bytes stored
    std::array<unsigned char, 256> buffer{};

    std::string stored() const
    {
        return std::string(reinterpret_cast<const char*>(buffer.data()), index);
    }
};

class Decoder
{
public:
    // `capacity`: the receiver's buffer, 256 bytes at most.
    Decoder(unsigned short capacity, unsigned short expected);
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

    unsigned short capacity_, expected_;
    State state_ = State::stx;
    Decoded d_;
    unsigned value_ = 0, digits_ = 0, size_ = 0;
    int high_ = -1;
};

// The characters of `in` from `from` on: the first decision, its character's
// index in `in`.
Decoded decode(const std::string& in, std::size_t from, unsigned short capacity,
               unsigned short expected);

} // namespace serpb
