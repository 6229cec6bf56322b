/*
 * Checks the hash-code functions against whole RIPEMD-160 digests. The binary form must be the
 * first 16 digest bytes, and the text form those bytes as 32 lower-case hex digits in dashed
 * groups of four. Guard bytes after each target catch writes past the end. Further tests pin the
 * text layout, the state MDinit writes, null pointers and embedded zeros.
 */
#include <vrtools/hashcode.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

std::string hex(const unsigned char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The high nibble comes first, so the byte 0xa5 becomes "a5".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The text form of a 32-digit code: groups of four joined by dashes.
std::string grouped(const std::string& digits32)
{
    std::string out;
    for (std::size_t i = 0; i < 32; i += 4)
        out += (i ? "-" : "") + digits32.substr(i, 4);
    return out;
}

// n bytes '!', '"', ... of printable ASCII.
std::string printable(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(0x21 + i % 90);
    return s;
}

std::string repeat(const std::string& part, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

struct Vector
{
    std::string text;
    const char* digest; // whole RIPEMD-160 digest; the code is its first 16 bytes
};

std::string highBytes()
{
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += static_cast<char>(0x80 + i % 128);
    return s;
}

// Length 55 is the longest whose padding byte and 8-byte length still fit one 64-byte block, 56
// needs a second block, and 64 fills a whole block.
const Vector vectors[] = {
    // The designers' test vectors.
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {repeat("1234567890", 8), "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    // Around the padding boundaries: one final block, two, a whole block.
    {printable(55), "2b87833e7edc502304c23cb8b97d4fc9a878cecb"},
    {printable(56), "3a79fc268a26cd1a04d4d27db397f4626a4a24cb"},
    {printable(63), "70e416418da591d71aabe200c7b34b24bf35f13d"},
    {printable(64), "63dfe3fdd0e84494426f8fbafb467674fcd1ea3e"},
    {printable(65), "f1672c7aaf3fbc3e2c636b8e261db3c3aed164f2"},
    // Bytes above 0x7f count as unsigned.
    {highBytes(), "6339484b4fcb3d75d28835f7376fccb95f01c0ef"},
};

TEST(Hashcode, KnownDigestsThroughBothForms)
{
    for (const Vector& v : vectors)
    {
        SCOPED_TRACE("length " + std::to_string(v.text.size()) + ": " + v.text.substr(0, 20));
        const std::string code = std::string(v.digest).substr(0, 32);

        unsigned char bin[17];
        // The 17th byte holds the guard 0xa5, as the X bytes do for the text below, so any write
        // past the result shows.
        std::memset(bin, 0xa5, sizeof bin);
        get_bin_hashcode(v.text.c_str(), bin);
        EXPECT_EQ(hex(bin, 16), code);
        EXPECT_EQ(bin[16], 0xa5) << "wrote past 16 bytes";

        char text[41];
        std::memset(text, 'X', sizeof text);
        // get_chr_hashcode returns its target, and the zero ends the text at index 39.
        EXPECT_EQ(get_chr_hashcode(v.text.c_str(), text), text);
        EXPECT_EQ(text[39], '\0');
        EXPECT_EQ(text[40], 'X') << "wrote past 40 characters";
        EXPECT_EQ(std::string(text), grouped(code));
    }
}

TEST(Hashcode, TextFormLayout)
{
    char text[40];
    get_chr_hashcode("", text);
    EXPECT_STREQ(text, "9c11-85a5-c5e9-fc54-6128-0897-7ee8-f548");
    ASSERT_EQ(std::strlen(text), 39u);
    for (int pos : {5, 10, 15, 20, 25, 30, 35})
        EXPECT_EQ(text[pos - 1], '-') << pos;
}

TEST(Hashcode, InitialStateAndTextEndsAtZero)
{
    // Starting from zeros shows that MDinit sets every one of the five words.
    std::uint32_t state[5] = {};
    MDinit(state);
    EXPECT_EQ(state[0], 0x67452301u);
    EXPECT_EQ(state[1], 0xefcdab89u);
    EXPECT_EQ(state[2], 0x98badcfeu);
    EXPECT_EQ(state[3], 0x10325476u);
    EXPECT_EQ(state[4], 0xc3d2e1f0u);

    char a[40];
    char b[40];
    // The input is read as a C string, so bytes after an embedded zero are never hashed.
    EXPECT_STREQ(get_chr_hashcode("abc\0def", a), get_chr_hashcode("abc", b));

    // A null text hashes as the empty text; a null target is left alone.
    EXPECT_STREQ(get_chr_hashcode(nullptr, a), "9c11-85a5-c5e9-fc54-6128-0897-7ee8-f548");
    EXPECT_EQ(get_chr_hashcode("abc", nullptr), nullptr);
    get_bin_hashcode("abc", nullptr);
}

} // namespace
