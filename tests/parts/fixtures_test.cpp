// The shared fixtures themselves: a pty pair carries bytes both ways,
// a temporary folder holds files and goes away.
#include "fixtures/PtyPair.hpp"
#include "fixtures/TempDir.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(Fixtures, PtyPairCarriesBytesBothWays)
{
    fixtures::PtyPair pty;
    int s = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(s, 0);
    ASSERT_EQ(::write(s, "abc", 3), 3);
    EXPECT_EQ(pty.read(1000ms, 3), "abc");
    pty.write(std::string("xyz"));
    char buf[3];
    ASSERT_EQ(::read(s, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    ::close(s);
}

TEST(Fixtures, TempDirIsRemoved)
{
    std::filesystem::path p;
    {
        fixtures::TempDir d;
        p = d.path();
        d.write("a.bin", std::string("\0\1", 2));
        EXPECT_EQ(d.read("a.bin"), std::string("\0\1", 2));
        EXPECT_EQ(d.read("missing"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(p));
}
