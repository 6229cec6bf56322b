/*
 * Tests VrIniFile by writing ini texts into a temporary folder, reading them back and comparing a
 * flat dump of sections and entries with the expected text. Every table case runs with LF and with
 * CRLF line ends against the same expectation. Other tests cover line kinds from parse and the
 * constructor flag that makes names compare without ASCII case. They also check errno on refused
 * reads, with the earlier sections kept intact, and sections built by hand.
 */
#include <vrtools/VrIniFile.hpp>

#include "fixtures/TempDir.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Sections and entries in list order, one line each.
std::string dump(const VrIniFile& ini)
{
    std::string out;
    for (const auto& s : ini.getSectionList())
    {
        // The unnamed section prints as "[]". Reads place it first, which is why each expected
        // text from a file starts with it.
        out += "[" + s->title() + "]\n";
        for (const auto& e : s->getEntryList())
            out += e->name() + "=" + e->value() + "\n";
    }
    return out;
}

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // A carriage return goes before each line feed, so "a\nb" becomes "a\r\nb".
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct IniCase
{
    const char* what;
    std::string file;
    std::string sections;
};

const std::string longValue(5000, 'v');

// The last case carries a bare carriage return, bytes above 0x7f and an embedded zero, all of
// which must come through unchanged in both line-end runs.
const IniCase iniCases[] = {
    {"empty file", "", "[]\n"},
    {"keys before any section go to the unnamed section", "a=1\n[S]\nb=2\n", "[]\na=1\n[S]\nb=2\n"},
    {"blanks around titles, names and values are removed", "  [ Config ]  \n\t key \t=  value  \n",
     "[]\n[Config]\nkey=value\n"},
    {"later = characters belong to the value", "[S]\nkey = a=b\n", "[]\n[S]\nkey=a=b\n"},
    {"empty name and empty value are allowed", "[S]\n=x\ny=\n  =  \n", "[]\n[S]\n=\ny=\n"},
    {"[ without ] is ignored, lines stay in the previous section", "[A]\n[Config\nk=1\n[B\n",
     "[]\n[A]\nk=1\n"},
    {"comments, blank lines and other lines are skipped",
     "; c\n   ; indented\n\n   \t \njunk\n[S]\nk=v ; kept\n#h=1\n", "[]\n[S]\nk=v ; kept\n#h=1\n"},
    {"[] continues the unnamed section", "a=1\n[S]\nb=2\n[]\nc=3\n", "[]\na=1\nc=3\n[S]\nb=2\n"},
    {"repeated sections merge, repeated names keep place and take the later value",
     "[Config]\nx=1\ny=2\n[Other]\nz=0\n[config]\nX=3\nw=4\n",
     "[]\n[Config]\nx=3\ny=2\nw=4\n[Other]\nz=0\n"},
    {"a line of any length", "[S]\nlong=" + longValue + "\nk=v\n",
     "[]\n[S]\nlong=" + longValue + "\nk=v\n"},
    {"the last line needs no line end", "[S]\nk=v", "[]\n[S]\nk=v\n"},
    {"values are bytes as they stand",
     std::string("[S]\nk=a\rb\xe9\xff\n") + std::string("n=x\0y\n", 6),
     std::string("[]\n[S]\nk=a\rb\xe9\xff\n") + std::string("n=x\0y\n", 6)},
};

TEST(VrIniFile, ReadsTableOfFilesWithUnixAndWindowsLineEnds)
{
    fixtures::TempDir dir;
    for (const IniCase& c : iniCases)
    {
        for (bool crlf : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (crlf ? " (CRLF)" : " (LF)"));
            dir.write("t.ini", crlf ? withCrLf(c.file) : c.file);
            // Flag 1 makes section and entry names compare without ASCII case. read returns 1 on
            // success and 0 on failure.
            VrIniFile ini(dir.file("t.ini"), 1);
            ASSERT_EQ(ini.read(), 1);
            EXPECT_EQ(dump(ini), c.sections);
        }
    }
}

TEST(VrIniFile, ParseClassifiesLines)
{
    VrIniFile ini;
    // A header needs both brackets, even with nothing inside. A name-value line needs an =
    // anywhere, so a lone [ or a text without = is other.
    EXPECT_EQ(ini.parse("[S]"), VrIniFile::header);
    EXPECT_EQ(ini.parse(" [] "), VrIniFile::header);
    EXPECT_EQ(ini.parse("a = b"), VrIniFile::nameValue);
    EXPECT_EQ(ini.parse("=b"), VrIniFile::nameValue);
    EXPECT_EQ(ini.parse("  ; x=1"), VrIniFile::comment);
    EXPECT_EQ(ini.parse(""), VrIniFile::empty);
    EXPECT_EQ(ini.parse(" \t "), VrIniFile::empty);
    EXPECT_EQ(ini.parse("["), VrIniFile::other);
    EXPECT_EQ(ini.parse("[S"), VrIniFile::other);
    EXPECT_EQ(ini.parse("S]"), VrIniFile::other);
    EXPECT_EQ(ini.parse("no value"), VrIniFile::other);
}

TEST(VrIniFile, NameComparisonFlags)
{
    fixtures::TempDir dir;
    dir.write("t.ini", "[config]\nKey=1\n[Config]\nkey=2\n");

    VrIniFile folding(dir.file("t.ini"), 1);
    ASSERT_EQ(folding.read(), 1);
    ASSERT_EQ(folding.getSectionList().size(), 2u);
    // With folding, [config] and [Config] merge into one section that keeps its first title. Key=1
    // then key=2 leave one entry holding the later value 2. The count of 2 includes the unnamed
    // section.
    VrIniFile::Section* s = folding.getSection("CONFIG");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->title(), "config");
    ASSERT_NE(s->getEntry("KEY"), nullptr);
    EXPECT_EQ(s->getEntry("KEY")->value(), "2");
    EXPECT_EQ(s->getEntryList().size(), 1u);

    VrIniFile exact(dir.file("t.ini"), 0);
    ASSERT_EQ(exact.read(), 1);
    // With flag 0 the two titles stay apart, which gives three sections counting the unnamed one.
    ASSERT_EQ(exact.getSectionList().size(), 3u);
    EXPECT_EQ(exact.getSection("CONFIG"), nullptr);
    ASSERT_NE(exact.getSection("Config"), nullptr);
    ASSERT_NE(exact.getSection("config"), nullptr);
    // Sections made by the reader fold entry names whatever the object's flag.
    ASSERT_NE(exact.getSection("Config")->getEntry("KEY"), nullptr);
    EXPECT_EQ(exact.getSection("Config")->getEntry("KEY")->value(), "2");
    EXPECT_EQ(exact.getSection("config")->getEntry("kEy")->value(), "1");
    EXPECT_EQ(exact.getSection("config")->getEntry("nothing"), nullptr);

    // Folding is ASCII only: other bytes compare as they are.
    VrIniFile::Section bytes("t", 1);
    // \xc9 and \xe9 differ only in bit 0x20 yet do not match, while t and T do.
    bytes.addEntry("\xc9t\xe9", "1");
    EXPECT_NE(bytes.getEntry("\xc9T\xe9"), nullptr);
    EXPECT_EQ(bytes.getEntry("\xe9t\xe9"), nullptr);

    VrIniFile::Section strict("t", 0);
    strict.addEntry("Key", "1");
    EXPECT_EQ(strict.getEntry("key"), nullptr);
    EXPECT_NE(strict.getEntry("Key"), nullptr);
}

TEST(VrIniFile, FailedReadKeepsOldSections)
{
    fixtures::TempDir dir;
    dir.write("good.ini", "[S]\nk=v\n");
    VrIniFile ini(dir.file("good.ini"), 1);
    ASSERT_EQ(ini.read(), 1);
    const std::string before = dump(ini);
    const VrIniFile::Entry* kept = ini.getSection("S")->getEntry("k");

    // Each refusal says why in errno.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    dir.write("locked.ini", "[T]\n");
    ASSERT_EQ(::chmod(dir.file("locked.ini").c_str(), 0), 0);
    // Each name pairs with the errno read must leave. A folder, a name with an embedded zero,
    // /dev/zero and a fifo with no writer are all refused with EINVAL rather than read or waited
    // on.
    const std::pair<std::string, int> refusals[] = {
        {dir.file("missing.ini"), ENOENT},
        {dir.path().string(), EINVAL}, // a folder
        {"", ENOENT},
        {dir.file("good.ini") + std::string(1, '\0') + "x", EINVAL},
        {"/dev/zero", EINVAL},      // would never end
        {dir.file("fifo"), EINVAL}, // no writer: must not block
        {dir.file("locked.ini"), ::geteuid() == 0 ? 0 : EACCES},
    };
    for (const auto& [name, error] : refusals)
    {
        SCOPED_TRACE(name);
        if (error == 0)
            continue; // root reads a file of mode 0
        // errno is cleared first so the check sees only what this read sets.
        errno = 0;
        EXPECT_EQ(ini.read(name), 0);
        EXPECT_EQ(errno, error);
        // A refused read still records the new name, while the dump and even the old entry's
        // address stay unchanged.
        EXPECT_EQ(ini.fileName(), name);
    }
    EXPECT_EQ(dump(ini), before);
    EXPECT_EQ(ini.getSection("S")->getEntry("k"), kept);

    EXPECT_EQ(VrIniFile().read(), 0); // no file name at all
}

TEST(VrIniFile, ReadAgainReplacesAllSections)
{
    fixtures::TempDir dir;
    dir.write("a.ini", "[A]\nx=1\n");
    dir.write("b.ini", "[B]\ny=2\n");
    VrIniFile ini(dir.file("a.ini"));
    ASSERT_EQ(ini.read(), 1);
    // read with a name switches files and drops every earlier section. cleanUp then leaves an
    // empty list, without even the unnamed section.
    ASSERT_EQ(ini.read(dir.file("b.ini")), 1);
    EXPECT_EQ(dump(ini), "[]\n[B]\ny=2\n");
    EXPECT_EQ(ini.getSection("A"), nullptr);
    ini.cleanUp();
    EXPECT_TRUE(ini.getSectionList().empty());
}

TEST(VrIniFile, SectionsAndEntriesBuiltByHand)
{
    fixtures::TempDir dir;
    VrIniFile ini(dir.file("out.ini"));
    // The default object folds names, so "s" finds "S" instead of adding a section. Sections built
    // by hand bring no unnamed section.
    ini.addSection("S");
    ini.addSection("s");
    ASSERT_EQ(ini.getSectionList().size(), 1u);
    VrIniFile::Section* s = ini.getSection("S");
    ASSERT_NE(s, nullptr);

    s->addEntry("a", "1");
    s->addEntry("b", "2");
    // Adding "A" over "a" keeps the entry's place and first spelling and takes the new value 3.
    s->addEntry("A", "3");
    // A missing entry is added with the default and returned by reference. A later call under any
    // case of the name returns that same entry and ignores its own default.
    VrIniFile::Entry& d = s->getEntry("c", "dflt");
    EXPECT_EQ(d.value(), "dflt");
    EXPECT_EQ(&s->getEntry("C", "other"), &d);
    EXPECT_EQ(dump(ini), "[S]\na=3\nb=2\nc=dflt\n");

    EXPECT_EQ(ini.write(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.ini")));
    s->cleanUp();
    EXPECT_TRUE(s->getEntryList().empty());
    EXPECT_EQ(s->getEntry("a"), nullptr); // nothing of the old entries is found
    // After the section's cleanUp no old entry is left, so "A" is stored under its own spelling.
    s->addEntry("A", "4");
    EXPECT_EQ(dump(ini), "[S]\nA=4\n");
    ini.cleanUp();
    EXPECT_EQ(ini.getSection("S"), nullptr);
    ini.addSection("s");
    EXPECT_EQ(ini.getSectionList().size(), 1u);
}

} // namespace
