// The simulated controller, driven by hand from the slave side of the pty.
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using fixtures::SimController;

namespace
{
// The editor's end of the line, raw.
class Line
{
public:
    // O_NOCTTY keeps the pty slave from becoming the test process's controlling terminal.
    explicit Line(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        // Raw mode turns off echo, line buffering and CR translation, so the protocol's CR and
        // control bytes pass through unchanged.
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Line() { ::close(fd_); }
    void put(const std::string& s) const
    {
        ASSERT_EQ(::write(fd_, s.data(), s.size()), ssize_t(s.size()));
    }
    // Reads one byte at a time until n bytes have arrived or the deadline passes. It returns
    // whatever it has by then, so a short answer fails the comparison instead of hanging the test.
    std::string get(std::size_t n, std::chrono::milliseconds within = 3000ms) const
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + within;
        while (out.size() < n)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // Stops when no time is left, or when poll reports an error or no data within the time
            // that remains.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char c;
            if (::read(fd_, &c, 1) == 1)
                out += c;
        }
        return out;
    }

private:
    int fd_;
};

// The term i / 256 shifts every 256-byte block. Since i * 31 alone repeats every 256 bytes,
// without it all the blocks would be identical, and a block sent in the wrong place would go
// unnoticed.
SimController::Image pattern()
{
    SimController::Image img;
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<unsigned char>(i * 31 + i / 256);
    return img;
}

// STX, DLE and NAK are the protocol's single-byte control signals.
const std::string kStx(1, '\x02'), kDle(1, '\x10'), kNak(1, '\x15');
} // namespace

TEST(SimController, FrameAndCrcFollowTheProtocol)
{
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(SimController::crc(abc, 3), 0xCADB);
    // Each nibble is written as '0' plus its value. 0x1AF0 gives '1', then 10 as ':', then 15 as
    // '?', then '0'.
    EXPECT_EQ(SimController::nibbles16(0x1AF0), "1:?0");
    // A frame is four nibbles of length, four of block number, two nibbles per data byte, ETX, and
    // four nibbles of CRC.
    EXPECT_EQ(SimController::frame(abc, 1, 1, 2, 0x1234),
              std::string("00010002") + "61" + "\x03" + "1234");
}

TEST(SimController, SendsTheCardOnTC)
{
    fixtures::PtyPair pty;
    SimController sim(pty);
    const auto img = pattern();
    sim.setImage(img);
    Line line(pty.slavePath());
    line.put("TC\r");
    // The controller sends STX for each block and waits for DLE. It then sends the frame, and a
    // second DLE acknowledges that frame.
    for (int k = 0; k < 8; ++k)
    {
        ASSERT_EQ(line.get(1), kStx) << k;
        line.put(kDle);
        // A full block is 4 + 4 + 512 + 1 + 4 = 525 characters: length, number, 256 bytes as
        // nibbles, ETX and CRC.
        const std::string f = line.get(4 + 4 + 512 + 1 + 4);
        const unsigned char* data = img.data() + 256 * k;
        ASSERT_EQ(f,
                  SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)))
            << k;
        line.put(kDle);
    }
    // The controller counts the transfer on its own schedule, so the test waits for the count
    // instead of reading it at once.
    ASSERT_TRUE(sim.waitFor([&] { return sim.transfersDone() == 1; }, 3000ms));
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"TC"});
    ASSERT_EQ(sim.blocks().size(), 8u);
    EXPECT_EQ(sim.blocks()[7].answer, 0x10);
}

TEST(SimController, ReceivesOnRCAndRejectsABadBlock)
{
    fixtures::PtyPair pty;
    SimController sim(pty);
    const auto img = pattern();
    Line line(pty.slavePath());
    // The bytes before "RC" are dropped, and the command is still logged as "RC".
    line.put("xyRC\r");
    for (int k = 0; k < 2; ++k)
    {
        line.put("\x7f" + kStx); // noise before STX is ignored
        ASSERT_EQ(line.get(1), kDle);
        const unsigned char* data = img.data() + 256 * k;
        line.put(SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)));
        ASSERT_EQ(line.get(1), kDle) << k;
    }
    line.put(kStx);
    ASSERT_EQ(line.get(1), kDle);
    const unsigned char* data = img.data() + 512;
    // Flipping the lowest CRC bit spoils the third block, so the controller must answer NAK.
    line.put(SimController::frame(data, 256, 256, 2, SimController::crc(data, 256) ^ 1));
    EXPECT_EQ(line.get(1), kNak);
    ASSERT_TRUE(sim.waitFor([&] { return sim.transfersDone() == 1; }, 3000ms));
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"RC"});
    EXPECT_EQ(sim.acceptedBlocks(), 2);
    const auto got = sim.received();
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 512, img.begin()));
    // Only the two accepted blocks are stored, and the byte after them stays 0.
    EXPECT_EQ(got[512], 0);

    line.put("EJ\r");
    EXPECT_TRUE(sim.waitFor([&] { return sim.ejects() == 1; }, 3000ms));
}

TEST(SimController, FaultsAndPacing)
{
    fixtures::PtyPair pty;
    SimController::Options paced;
    paced.paced = true;
    SimController sim(pty, paced);
    sim.setImage(pattern());
    SimController::SendFault fault;
    fault.number = 9;
    fault.noise = "ab";
    sim.sendFault(0, fault);
    sim.hangUpAfter(0);
    Line line(pty.slavePath());
    const auto start = std::chrono::steady_clock::now();
    line.put("TC\r");
    // The fault puts "ab" on the line before block 0's STX and writes 9 into that frame's number
    // field.
    EXPECT_EQ(line.get(3), "ab" + kStx);
    line.put(kDle);
    const std::string f = line.get(525);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(f.substr(4, 4), "0009");
    EXPECT_GE(took, 500ms); // about 530 bytes at 960 a second
    line.put(kNak);
    // hangUpAfter(0) makes the controller hang up once block 0 has been answered. The NAK answer
    // is logged as 0x15.
    ASSERT_TRUE(sim.waitFor([&] { return sim.hungUp(); }, 3000ms));
    EXPECT_EQ(sim.blocks().at(0).answer, 0x15);
}
