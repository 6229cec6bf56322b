/*
 * Tests IBuffer0, a byte buffer whose storage is allocated in steps of 100 bytes and whose data
 * size is tracked apart from the buffer size. The cases cover construction, indexing, removal,
 * self-append, words, character-set searches, sizing, filling and streams. Indexing reads zero
 * past the data and throws past the buffer. The bytes helper copies exactly dataSize bytes,
 * embedded zeros included, so a stored terminator shows up in comparisons.
 */
#include <plinth/PlinthExc.hpp>
#include <plinth/ibuffer0.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace
{
std::string bytes(const IBuffer0& b)
{
    // contents is null for an empty buffer, and the std::string constructor must not receive null,
    // so an empty literal is passed with length 0.
    return std::string(b.contents() ? b.contents() : "", b.dataSize());
}
} // namespace

TEST(IBuffer0, AllocatesInStepsAndShrinksOnStore)
{
    const std::string s100(100, 'a'), s101(101, 'b'), s30(30, 'c');
    IBuffer0 a(s100.data(), 100);
    EXPECT_EQ(a.bufferSize(), 100u);
    IBuffer0 b(s101.data(), 101);
    // 101 bytes round up to the next step, 200; assigning 30 bytes then shrinks the buffer to 100.
    EXPECT_EQ(b.bufferSize(), 200u);
    b = IBuffer0(s30.data(), 30);
    EXPECT_EQ(b.bufferSize(), 100u);
    EXPECT_EQ(bytes(b), s30);

    IBuffer0 empty;
    EXPECT_EQ(empty.bufferSize(), 0u);
    EXPECT_EQ(empty.dataSize(), 0u);
    EXPECT_EQ(empty.contents(), nullptr);
}

TEST(IBuffer0, Constructors)
{
    // A char or a C string is stored with a terminating zero, so 'x' gives 2 bytes and "ab" 3; the
    // count-and-char form stores no zero.
    EXPECT_EQ(bytes(IBuffer0('x')), std::string("x\0", 2));
    EXPECT_EQ(bytes(IBuffer0(char(0))), std::string(1, '\0'));
    EXPECT_EQ(bytes(IBuffer0("ab")), std::string("ab\0", 3));
    EXPECT_EQ(IBuffer0(static_cast<const char*>(nullptr)).dataSize(), 0u);
    EXPECT_EQ(bytes(IBuffer0(3u, '-')), "---");
    IBuffer0 a("xy");
    IBuffer0 copy(a);
    EXPECT_EQ(bytes(copy), bytes(a));
    a = static_cast<const char*>(nullptr);
    EXPECT_EQ(a.dataSize(), 0u);
}

TEST(IBuffer0, IndexOperators)
{
    IBuffer0 a("abc");
    const IBuffer0& c = a;
    EXPECT_EQ(c[0], 'a');
    EXPECT_EQ(c[4], 0); // beyond the data
    EXPECT_EQ(c[1000], 0);
    // The write is accepted inside the buffer but leaves dataSize at 4, the three letters plus the
    // zero.
    a[99] = 'z'; // inside the buffer, beyond the data
    EXPECT_EQ(a.dataSize(), 4u);
    try
    {
        a[a.bufferSize()] = 'q';
        FAIL() << "no exception";
    }
    catch (const PlinthExc& e)
    {
        EXPECT_EQ(e.error(), 0);
        EXPECT_EQ(e.function(), 0);
    }
    IBuffer0 empty;
    EXPECT_THROW(empty[0], PlinthExc);
}

TEST(IBuffer0, RemoveAndCut)
{
    struct Case
    {
        uint32_t index;
        bool cut;
        const char* expected;
        bool cleared;
    };
    // With cut true, remove keeps the bytes before the index; with cut false, it keeps the bytes
    // from the index on. At or past the end, cut false empties both the data and the buffer.
    const Case cases[] = {
        {2, true, "ab", false}, {2, false, "cdef", false}, {6, true, "abcdef", false},
        {6, false, "", true},   {100, false, "", true},
    };
    for (const auto& k : cases)
    {
        IBuffer0 b("abcdef", 6);
        b.remove(k.index, k.cut);
        EXPECT_EQ(bytes(b), k.expected) << k.index << k.cut;
        EXPECT_EQ(b.dataSize() == 0 && b.bufferSize() == 0, k.cleared);
    }
    IBuffer0 b("abcdef", 6);
    // The two-count form drops count bytes from the index, here "bc"; a count past the end stops
    // there, and an index past the data changes nothing.
    b.remove(1u, 2u);
    EXPECT_EQ(bytes(b), "adef");
    b.remove(2u, 100u);
    EXPECT_EQ(bytes(b), "ad");
    b.remove(5u, 1u);
    EXPECT_EQ(bytes(b), "ad");
    b.cutData(1);
    EXPECT_EQ(bytes(b), "a");
    b.cutData(5);
    EXPECT_EQ(bytes(b), "a");
}

TEST(IBuffer0, AppendIncludingItself)
{
    IBuffer0 a("ab", 2), b("cd", 2);
    EXPECT_EQ(bytes(a + b), "abcd");
    a += a;
    EXPECT_EQ(bytes(a), "abab");
    const std::string big(150, 'x');
    IBuffer0 c(big.data(), 150);
    c += c; // the buffer moves while the source is read
    EXPECT_EQ(bytes(c), big + big);
    EXPECT_EQ(c.bufferSize(), 300u);
}

TEST(IBuffer0, Words)
{
    IBuffer0 b(" one, two three");
    EXPECT_EQ(b.numWords(" ,"), 3);
    EXPECT_EQ(bytes(b.word(1, " ,")), std::string("two\0", 4));
    EXPECT_EQ(b.word(3, " ,").dataSize(), 0u);
    EXPECT_EQ(b.word(-1, " ,").dataSize(), 0u);
    EXPECT_EQ(b.word(0, nullptr).dataSize(), 0u);
    EXPECT_EQ(IBuffer0().word(0, " ").dataSize(), 0u);
    EXPECT_EQ(IBuffer0(",,,").numWords(","), 0);
}

TEST(IBuffer0, Searches)
{
    IBuffer0 b("abcabc", 6);
    EXPECT_EQ(b.indexOfAnyOf("c", 1, 0), 2u);  // one character: the index
    EXPECT_EQ(b.indexOfAnyOf("cb", 2, 0), 2u); // several: the index plus 1
    EXPECT_EQ(b.indexOfAnyOf("c", 1, 3), 5u);
    EXPECT_EQ(b.indexOfAnyOf("z", 1, 0), IBuffer0::npos);
    EXPECT_EQ(b.indexOfAnyOf("a", 0, 0), IBuffer0::npos);
    EXPECT_EQ(b.indexOfAnyOf("a", 1, 6), IBuffer0::npos);
    // indexOfAnyBut finds 'c' at index 2 and reports 3; an empty set gives 0, and a start past the
    // data gives npos.
    EXPECT_EQ(b.indexOfAnyBut("ab", 2, 0), 3u);
    EXPECT_EQ(b.indexOfAnyBut("ab", 0, 0), 0u);
    EXPECT_EQ(b.indexOfAnyBut("abc", 3, 0), IBuffer0::npos);
    EXPECT_EQ(b.indexOfAnyBut("a", 1, 9), IBuffer0::npos);
}

TEST(IBuffer0, SizingAndFill)
{
    IBuffer0 b;
    // With no buffer, the data size cannot be set. sizeBufferTo(150) rounds up to 200, and
    // setDataSize then accepts only sizes below 200.
    EXPECT_FALSE(b.setDataSize(0));
    EXPECT_TRUE(b.sizeBufferTo(150));
    EXPECT_EQ(b.bufferSize(), 200u);
    EXPECT_TRUE(b.setDataSize(199));
    EXPECT_FALSE(b.setDataSize(200));
    EXPECT_TRUE(b.forceDataSize(250));
    EXPECT_EQ(b.bufferSize(), 300u);
    EXPECT_EQ(b.dataSize(), 250u);
    EXPECT_FALSE(b.sizeBufferTo(0xFFFFFFFFu)); // no room for the step multiple
    EXPECT_EQ(b.dataSize(), 250u);

    // Each pointer-length pair is copied in turn, and the null pointer writes its 3 bytes as the
    // pad character.
    EXPECT_TRUE(b.fill("ab", 2, nullptr, 3, "c", 1, '.'));
    EXPECT_EQ(bytes(b), "ab...c");
    EXPECT_EQ(b.bufferSize(), 100u);
    EXPECT_TRUE(b.fill(8, '#', 2));
    EXPECT_EQ(b.dataSize(), 10u);
    EXPECT_EQ(bytes(b).substr(0, 6), "ab...c");
    EXPECT_EQ(bytes(b).substr(8), "##");
}

TEST(IBuffer0, StreamOperators)
{
    std::ostringstream out;
    out.width(10);
    out << IBuffer0("ab", 2);
    EXPECT_EQ(out.str(), "ab");
    EXPECT_EQ(out.width(), 10); // unformatted: the width stays

    std::istringstream in("abc def");
    IBuffer0 b;
    in >> b;
    EXPECT_EQ(bytes(b), "abc");
    EXPECT_EQ(in.get(), ' ');
    in.width(2);
    in >> b;
    EXPECT_EQ(bytes(b), "de");
    EXPECT_EQ(in.width(), 0);
}

TEST(IBuffer0, StreamInputOfLongWordGrows)
{
    const std::string word(5000, 'w');
    std::istringstream in(word + " tail");
    IBuffer0 b;
    in >> b;
    EXPECT_EQ(bytes(b), word);
    // The stream stays good because more text follows the 5000-byte word.
    EXPECT_TRUE(in.good());
}
