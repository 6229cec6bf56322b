/*
 * Tests for the Text string class. They check that a null Text and an empty one stay distinct,
 * that copies from shorter sources stop at the source's end, and that a null object acts as empty
 * in queries. They also cover copying, assigning, appending and removing around a separator or
 * index, and stripping, filtering and splitting text into words. Each check turns the result into
 * std::string through s, so a null result and an empty one can be told apart.
 */
#include <plinth/text.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Reads the Text through its const char* conversion and maps a null pointer to the marker
// "<null>", since std::string cannot be built from nullptr.
std::string s(const Text& t)
{
    const char* p = t;
    return p == nullptr ? "<null>" : p;
}
} // namespace

TEST(Text, NullAndEmptyAreDistinct)
{
    Text null1, null2, empty1(""), empty2("");
    // Two null Texts never compare equal, while two empty ones do.
    EXPECT_FALSE(null1 == null2);
    EXPECT_TRUE(null1 != null2);
    EXPECT_FALSE(null1 == empty1);
    EXPECT_TRUE(empty1 == empty2);
    EXPECT_EQ(null1.length(), 0u);
    EXPECT_EQ(empty1.length(), 0u);
    // A repeat count of zero gives a null Text, not an empty one. The (long, base) constructor
    // formats in that base, so 255 in base 16 gives "ff".
    EXPECT_EQ(s(Text(0ul, 'x')), "<null>");
    EXPECT_EQ(s(Text(3ul, 'x')), "xxx");
    EXPECT_EQ(s(Text(255L, 16)), "ff");
    EXPECT_EQ(s(Text(-12L, 10)), "-12");
    EXPECT_TRUE(Text("ab") == "ab");
    EXPECT_TRUE("ab" == Text("ab"));
}

TEST(Text, NeverReadsPastAShorterSource)
{
    // The source is 2 characters in a 3-byte block; asking for 100 takes 2.
    char* block = new char[3]{'a', 'b', 0};
    Text t(block, 100);
    EXPECT_EQ(s(t), "ab");
    t.set(block, 50);
    EXPECT_EQ(s(t), "ab");
    // A limit shorter than the source cuts the copy: 3 of "abcdef" gives "abc".
    EXPECT_EQ(s(Text("abcdef", 3)), "abc");
    delete[] block;
    // A null source stays null whatever length is asked.
    EXPECT_EQ(s(Text(static_cast<const char*>(nullptr), 5)), "<null>");
}

TEST(Text, NullObjectActsAsEmpty)
{
    Text n;
    EXPECT_EQ(n.asLong(), 0u);
    EXPECT_EQ(n.lastChar(), 0);
    EXPECT_EQ(n.wordCount(" "), 0);
    EXPECT_EQ(s(n.word(0, " ")), "");
    EXPECT_EQ(s(n.lastWord(" ")), "");
    // A null text counts as numeric because it holds no non-digit character.
    EXPECT_TRUE(n.isNumeric());
    EXPECT_FALSE(n.includes(Text("a")));
    EXPECT_FALSE(Text("abc").includes(n));
    EXPECT_EQ(s(Text("ab").remove(n, true)), "ab");
    EXPECT_EQ(s(n.remove(Text("a"), false)), "<null>");
    // Every transform in the chain keeps a null Text null.
    EXPECT_EQ(s(n.upperCase().filter("a").filterNumeric().strip().stripWord(0, " ")), "<null>");
    // Concatenating with a null Text yields the other operand's characters, on either side.
    EXPECT_EQ(s(Text("x") + n), "x");
    EXPECT_EQ(s(n + Text("y")), "y");
}

TEST(Text, CopyAssignAppend)
{
    Text a("ab");
    a = static_cast<const char*>(a); // its own pointer: unchanged
    EXPECT_EQ(s(a), "ab");
    // Appending a Text to itself doubles it.
    a += a;
    EXPECT_EQ(s(a), "abab");
    Text b;
    b >> a;
    EXPECT_EQ(s(b), "abab");
    b = static_cast<const char*>(nullptr);
    EXPECT_EQ(s(b), "<null>");
    EXPECT_EQ(Text("4000000000").asLong(), 4000000000u);
    EXPECT_EQ(Text("12x").asLong(), 12u);
    // A 32-bit strtoul: a negative number wraps, a magnitude beyond 32 bits saturates.
    EXPECT_EQ(Text(" -21").asLong(), 4294967275u);
    EXPECT_EQ(Text("-4294967296").asLong(), 4294967295u);
    EXPECT_EQ(Text("4294967296").asLong(), 4294967295u);
    // strtoul takes at most one sign, so "+-5" has no digits to read and gives 0.
    EXPECT_EQ(Text("+-5").asLong(), 0u);
}

TEST(Text, Remove)
{
    // With false, remove keeps what follows the first separator. With true, it keeps what precedes
    // it, or the whole text if the separator is absent.
    EXPECT_EQ(s(Text("key=value").remove('=', false)), "value");
    EXPECT_EQ(s(Text("key=value").remove('=', true)), "key");
    EXPECT_EQ(s(Text("key").remove('=', true)), "key");
    EXPECT_EQ(s(Text("xxabyy").remove(Text("ab"), false)), "yy");
    EXPECT_EQ(s(Text("xxabyy").remove(Text("ab"), true)), "xx");
    EXPECT_EQ(s(Text("xxabyy").remove(Text("zz"), true)), "xxabyy");
    // With an index, false drops the first n characters, and an index past the end gives null.
    // True keeps the first n characters.
    EXPECT_EQ(s(Text("abc").remove(5, false)), "<null>");
    EXPECT_EQ(s(Text("abc").remove(5, true)), "abc");
    EXPECT_EQ(s(Text("abc").remove(1, true)), "a");
    EXPECT_EQ(s(Text("abc").remove(1, false)), "bc");
}

TEST(Text, StripWord)
{
    struct Case
    {
        const char* in;
        int n;
        const char* delimiters;
        const char* out;
    };
    // Removing word n also takes the delimiters after it. Removing the last word leaves the
    // delimiter before it, and an index past the end acts on the last word, so 7 on "one two
    // three" gives "one two ".
    const Case cases[] = {
        {"one two three", 1, " ", "one three"},
        {"one two three", 0, " ", "two three"},
        {"one two three", 2, " ", "one two "},
        {"one two three", 7, " ", "one two "},
        {"alone", 0, " ", ""},
        {"one   ", 0, " ", ""},
        {"a,b,c", 1, ",", "a,c"},
        {"", 0, " ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(Text(c.in).stripWord(c.n, c.delimiters)), c.out) << c.in << " " << c.n;
}

TEST(Text, FiltersAndCharacterTests)
{
    // With mask 0x80, every byte that has the high bit set is dropped, while a zero mask leaves an
    // empty text.
    EXPECT_EQ(s(Text("a\x81"
                     "b\xC0"
                     "c")
                    .filter(uint8_t(0x80))),
              "abc");
    EXPECT_EQ(s(Text("abc").filter(uint8_t(0))), "");
    EXPECT_EQ(s(Text("a1-2#3").filterNumeric()), "123");
    EXPECT_EQ(s(Text("a-b_c").filter("-_")), "abc");
    EXPECT_TRUE(Text("a\x81").includes(uint8_t(0x80)));
    EXPECT_FALSE(Text("abc").includes(uint8_t(0x80)));
    // The second argument selects matching: false ignores case, true does not.
    EXPECT_TRUE(Text("Hello World").includes(Text("WORLD"), false));
    EXPECT_FALSE(Text("Hello World").includes(Text("WORLD"), true));
    EXPECT_TRUE(Text("").isNumeric());
    EXPECT_TRUE(Text("0123").isNumeric());
    EXPECT_FALSE(Text("12a").isNumeric());
    EXPECT_EQ(s(Text("a.b.c").translate('.', '/')), "a/b/c");
    EXPECT_EQ(s(Text("aBc").upperCase()), "ABC");
    EXPECT_EQ(s(Text("aBc").lowerCase()), "abc");
    EXPECT_EQ(s(Text("xxaxx").strip('x')), "a");
    EXPECT_EQ(s(Text("xxxx").strip('x')), "");
    EXPECT_EQ(Text("abc").lastChar(), 'c');
}

TEST(Text, Words)
{
    Text t(" one, two three");
    // A leading delimiter and a run of delimiters make no empty words, so " one, two three" has 3
    // words.
    EXPECT_EQ(t.wordCount(" ,"), 3);
    EXPECT_EQ(s(t.word(0, " ,")), "one");
    EXPECT_EQ(s(t.word(2, " ,")), "three");
    EXPECT_EQ(s(t.word(3, " ,")), "");
    // A negative index and one past the last word both give an empty Text, not a null one.
    EXPECT_EQ(s(t.word(-1, " ,")), "");
    EXPECT_EQ(s(t.lastWord(" ,")), "three");
    // wordPos gives the offset of the word's first character, which is 3 for "cd", and gives 0
    // when the index is out of range.
    EXPECT_EQ(Text("ab cd").wordPos(1, " "), 3u);
    EXPECT_EQ(Text("ab cd").wordPos(5, " "), 0u);
    Text w("ab cd");
    EXPECT_STREQ(w.wordPtr(1, " "), "cd");
}
