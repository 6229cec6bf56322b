/*
 * Computes RIPEMD-160 of a zero-terminated text and exposes part of the result through C
 * functions. digest runs compress over each whole 64-byte block, then over one or two padded final
 * blocks. compress feeds a block through 80 steps of two parallel lines, unrolled at compile time
 * by steps, and folds both lines into the five chaining words. get_bin_hashcode keeps the first
 * four chaining words as 16 bytes, and get_chr_hashcode formats those as hexadecimal text.
 */
#include <vrtools/hashcode.hpp>

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace
{

using u32 = std::uint32_t;

// Message word order, rotation amounts and constants of the left and right lines.
constexpr unsigned char wordL[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,  //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12, //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,  //
    4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
constexpr unsigned char wordR[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,  //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13, //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14, //
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
constexpr unsigned char rotL[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12, //
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr unsigned char rotR[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,  //
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr u32 constL[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
constexpr u32 constR[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// The five boolean functions, by round.
template <int R> [[gnu::always_inline]] inline u32 fn(u32 x, u32 y, u32 z)
{
    if constexpr (R == 0)
        return x ^ y ^ z;
    else if constexpr (R == 1)
        return ((y ^ z) & x) ^ z; // (x & y) | (~x & z)
    else if constexpr (R == 2)
        return (x | ~y) ^ z;
    else if constexpr (R == 3)
        return ((x ^ y) & z) ^ y; // (x & z) | (y & ~z)
    else
        return x ^ (y | ~z);
}

struct Line
{
    // The five working words of one line. Each step shifts them one place and puts the new value
    // in b.
    u32 a, b, c, d, e;
};

// Step J of both lines; the right line uses the functions in reverse order.
template <int J> [[gnu::always_inline]] inline void step(Line& l, Line& r, const u32* x)
{
    // Steps 0 to 15 form round 0, steps 16 to 31 round 1, and so on up to round 4 for steps 64 to
    // 79. The round selects both the function and the constant.
    constexpr int round = J / 16;
    u32 t = std::rotl(l.a + fn<round>(l.b, l.c, l.d) + x[wordL[J]] + constL[round], rotL[J]) + l.e;
    l.a = l.e;
    l.e = l.d;
    l.d = std::rotl(l.c, 10);
    l.c = l.b;
    l.b = t;
    u32 u =
        std::rotl(r.a + fn<4 - round>(r.b, r.c, r.d) + x[wordR[J]] + constR[round], rotR[J]) + r.e;
    r.a = r.e;
    r.e = r.d;
    r.d = std::rotl(r.c, 10);
    r.c = r.b;
    r.b = u;
}

// A fold expression calls step for J = 0 to 79 in order. The order matters because each step reads
// the words the previous step wrote.
template <std::size_t... J>
[[gnu::always_inline]] inline void steps(Line& l, Line& r, const u32* x, std::index_sequence<J...>)
{
    (step<static_cast<int>(J)>(l, r, x), ...);
}

// Compresses one 64-byte block into the chaining state.
inline void compress(u32 h[5], const unsigned char* block)
{
    u32 x[16];
    // memcpy avoids misaligned or aliased reads of the byte block. On big-endian hosts the words
    // are swapped, so on either kind of host the block is read as little-endian words.
    std::memcpy(x, block, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        for (u32& w : x)
            w = __builtin_bswap32(w);

    Line l{h[0], h[1], h[2], h[3], h[4]};
    Line r = l;
    steps(l, r, x, std::make_index_sequence<80>{});

    // The new h[0] is held in t because the old h[0] is still needed for h[4]. Each chaining word
    // gains one word from each line, offset by position.
    u32 t = h[1] + l.c + r.d;
    h[1] = h[2] + l.d + r.e;
    h[2] = h[3] + l.e + r.a;
    h[3] = h[4] + l.a + r.b;
    h[4] = h[0] + l.b + r.c;
    h[0] = t;
}

// RIPEMD-160 chaining state after the whole message, padding and length included.
void digest(const unsigned char* data, std::size_t size, u32 h[5])
{
    MDinit(h);
    const std::size_t whole = size / 64;
    for (std::size_t i = 0; i < whole; ++i)
        compress(h, data + 64 * i);

    // Final block(s): the remaining bytes, a 1 bit, zeros, the length in bits.
    unsigned char tail[128] = {};
    // Example: 60 bytes leave a rest of 60, so the 0x80 goes to byte 60. The eight length bytes
    // then no longer fit before byte 64, so a second block is used and the length goes to bytes
    // 120 to 127. With 55 bytes, a single block holds everything and the length sits at bytes 56
    // to 63.
    const std::size_t rest = size % 64;
    std::memcpy(tail, data + 64 * whole, rest);
    tail[rest] = 0x80;
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    // The bit length is stored least significant byte first.
    std::uint64_t bits = static_cast<std::uint64_t>(size) << 3;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    compress(h, tail);
    if (tailSize == 128)
        compress(h, tail + 64);
}

} // namespace

extern "C" void MDinit(std::uint32_t state[5])
{
    state[0] = 0x67452301u;
    state[1] = 0xefcdab89u;
    state[2] = 0x98badcfeu;
    state[3] = 0x10325476u;
    state[4] = 0xc3d2e1f0u;
}

extern "C" void get_bin_hashcode(const char* text, unsigned char* code)
{
    // A null output does nothing, and a null text is hashed as the empty text.
    if (!code)
        return;
    if (!text)
        text = "";
    u32 h[5];
    digest(reinterpret_cast<const unsigned char*>(text), std::strlen(text), h);
    // Byte i is byte i%4 of word i/4, least significant first: code[5] is bits 8 to 15 of h[1].
    // Only h[0] to h[3] are used, so the last four digest bytes are dropped.
    for (int i = 0; i < 16; ++i)
        code[i] = static_cast<unsigned char>(h[i / 4] >> (8 * (i % 4)));
}

extern "C" char* get_chr_hashcode(const char* text, char* buffer)
{
    if (!buffer)
        return buffer;
    static constexpr char digits[] = "0123456789abcdef";
    unsigned char code[16];
    get_bin_hashcode(text, code);
    char* p = buffer;
    for (int i = 0; i < 16; ++i)
    {
        *p++ = digits[code[i] >> 4];
        *p++ = digits[code[i] & 0x0f];
        // Dashes follow bytes 1, 3 and so on up to 13, seven in all. With the 32 digits and the
        // zero byte, that makes the 40 characters the buffer must hold.
        if (i % 2 == 1 && i != 15)
            *p++ = '-';
    }
    *p = '\0';
    return buffer;
}
