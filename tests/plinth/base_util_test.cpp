/*
 * Tests two formatting helpers: hex_dump, which writes bytes as uppercase hex pairs each followed
 * by a space into a caller's buffer, with optional line breaks and indent, and byte_split, which
 * spaces out character pairs. The checks show that output is cut short rather than overflowing: it
 * is terminated inside the given size and ends on a whole pair.
 */
#include <plinth/base_util.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(HexDump, Layouts)
{
    const unsigned char bytes[] = {0x0A, 0xFF, 0x10};
    char out[100];
    struct Case
    {
        uint32_t size, perLine, indent;
        const char* text;
    };
    // Size 7 keeps only "0A " although "0A FF " and its terminator would fit, so truncation is
    // tighter than the bare text length; indent 7 with perLine 0 adds no indent.
    const Case cases[] = {
        {100, 0, 0, "0A FF 10 "},
        {100, 2, 4, "0A FF \n    10 "},
        {100, 1, 0, "0A \nFF \n10 "},
        {10, 0, 0, "0A FF "}, // stops early in a small buffer
        {8, 0, 0, "0A FF "},
        {7, 0, 0, "0A "},
        {4, 0, 0, ""},
        {100, 0, 7, "0A FF 10 "},
        {3, 2, 10, ""}, // size below the indent
        {1, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Both zero selects the short overload, so its defaults must give the same text.
        const char* r = c.perLine == 0 && c.indent == 0
                            ? hex_dump(bytes, 3, out, c.size)
                            : hex_dump(bytes, 3, out, c.size, c.perLine, c.indent);
        EXPECT_EQ(r, out);
        EXPECT_STREQ(out, c.text) << c.size << "/" << c.perLine << "/" << c.indent;
    }
    // A zero size must not even write a terminator.
    char untouched[4] = {'#', '#', '#', '#'};
    hex_dump(bytes, 3, untouched, 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST(HexDump, NeverWritesPastTheBuffer)
{
    std::vector<unsigned char> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37);
    for (uint32_t size = 1; size < 80; ++size)
    {
        for (uint32_t indent = 0; indent < 10; ++indent)
        {
            for (uint32_t perLine = 0; perLine < 5; ++perLine)
            {
                // The 16 extra '#' guard bytes past size reveal any write beyond the buffer.
                std::vector<char> buffer(size + 16, '#');
                hex_dump(bytes.data(), uint32_t(bytes.size()), buffer.data(), size, perLine,
                         indent);
                const size_t len = std::strlen(buffer.data());
                ASSERT_LT(len, size);
                for (size_t i = size; i < buffer.size(); ++i)
                    ASSERT_EQ(buffer[i], '#') << size << "/" << indent << "/" << perLine;
                if (len > 0)
                {
                    // Nonempty output ending in a space means no half pair was left.
                    ASSERT_EQ(buffer[len - 1], ' ');
                }
            }
        }
    }
}

TEST(ByteSplit, Pairs)
{
    EXPECT_STREQ(byte_split("A1B2C3").text(), "A1 B2 C3");
    EXPECT_STREQ(byte_split("A1B").text(), "A1");
    EXPECT_STREQ(byte_split("A").text(), "");
    EXPECT_STREQ(byte_split(IString()).text(), "");
    std::string longText;
    for (int i = 0; i < 125; ++i)
        longText += "AB";
    const IString r = byte_split(longText.c_str());
    // Only the first 100 characters are used: 50 pairs plus 49 spaces give 149.
    EXPECT_EQ(r.length(), 149u); // 50 pairs of the first 100 characters
    EXPECT_EQ(std::string(r.text()).substr(0, 8), "AB AB AB");
}
