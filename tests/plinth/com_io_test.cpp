// Serial port functions on pseudo-terminal pairs, called as a user of the
// library would call them; the pty master is the far end.
#include "fixtures/Eventually.hpp"
#include "fixtures/Lapse.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/ToneRecorder.hpp"

#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
uint32_t since(uint32_t start)
{
    return time_ms() - start;
}

// The settings of the card transfer.
COM_CONFIG transferConfig()
{
    return com_config_9600(2, 120, 120);
}

class ComPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, 0x0404), 0);
        ASSERT_NE(h, 0u);
    }
    void TearDown() override
    {
        if (h && com_assertvalid(h))
            com_close(h);
    }
    void configure(const COM_CONFIG& c) { ASSERT_EQ(com_set_config(h, &c), 0); }
    void readMode(uint8_t mode, uint32_t ms)
    {
        COM_CONFIG c = transferConfig();
        c.read_timeout_mode = mode;
        c.read_timeout = ms;
        configure(c);
    }
    termios slaveTermios()
    {
        termios t{};
        int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
        tcgetattr(fd, &t);
        close(fd);
        return t;
    }
    // Writes the bytes and drains, while the far end answers "!" after
    // answerMs (never when 0); the time it took, on this thread and the
    // answering one.
    fixtures::Lapse::Took writeAndDrain(const std::string& bytes, uint32_t answerMs = 0,
                                        int32_t drained = 0)
    {
        uint32_t n = static_cast<uint32_t>(bytes.size());
        fixtures::Lapse t0;
        EXPECT_EQ(com_write(h, bytes.data(), &n), 0);
        std::jthread answer(
            [&]
            {
                if (answerMs == 0)
                    return;
                const auto onPath = t0.join();
                yield_thread(answerMs);
                pty.write(std::string("!"));
            });
        EXPECT_EQ(com_drain_out_buffer(h), drained);
        answer.join();
        return t0.took();
    }

    fixtures::PtyPair pty;
    uint32_t h = 0;
};
} // namespace

TEST_F(ComPort, TransferSettingsApplyCleanlyToAPty)
{
    termios cooked = slaveTermios();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_oflag |= OPOST;
    cooked.c_iflag |= ICRNL | IXON;
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    tcsetattr(fd, TCSANOW, &cooked);
    close(fd);

    configure(transferConfig());
    const termios t = slaveTermios();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));

    COM_LINE_STATE ls;
    std::memset(&ls, 0xFF, sizeof ls);
    EXPECT_EQ(com_get_line_state(h, &ls), 0);
    EXPECT_EQ(ls.cts + ls.dsr + ls.ring + ls.dcd, 0); // a pty has no modem inputs
    const COM_LINE_STATE set{0, 0, 0, 0, 1, 0};
    EXPECT_EQ(com_set_line_state(h, &set), 0);
    EXPECT_EQ(com_get_line_state(h, &ls), 0);
    EXPECT_EQ(ls.rts, 1);
    EXPECT_EQ(ls.dtr, 0);

    uint32_t n = 3;
    EXPECT_EQ(com_write(h, "TC\r", &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(pty.read(1000ms, 3), "TC\r");
}

TEST_F(ComPort, ParityKindStopBitsAndOddBaudRates)
{
    // A pty forces CS8 and no parity enable; the parity kind and stop bits stay.
    struct Case
    {
        uint8_t parity, stop;
        tcflag_t set, clear;
    } cases[] = {
        {2, 3, PARODD | CSTOPB, CMSPAR},     {3, 1, 0, PARODD | CMSPAR | CSTOPB},
        {4, 2, PARODD | CMSPAR | CSTOPB, 0}, {5, 1, CMSPAR, PARODD | CSTOPB},
        {1, 1, 0, PARODD | CMSPAR | CSTOPB},
    };
    for (const auto& c : cases)
    {
        COM_CONFIG cfg = transferConfig();
        cfg.parity = c.parity;
        cfg.stop_bits = c.stop;
        configure(cfg);
        const termios t = slaveTermios();
        EXPECT_EQ(t.c_cflag & c.set, c.set) << int(c.parity);
        EXPECT_EQ(t.c_cflag & c.clear, 0u) << int(c.parity);
    }
    COM_CONFIG odd{};
    odd.baud_rate = 31250; // no B constant
    odd.data_bits = 3;
    odd.parity = 9; // beyond the table: unchanged
    configure(odd);
}

TEST_F(ComPort, AllZeroConfigForcesRawModeClearsFlagsAndKeepsTimeouts)
{
    COM_CONFIG c = transferConfig();
    c.xon_xoff_out = 1;
    c.xon_xoff_in = 1;
    configure(c);
    EXPECT_NE(slaveTermios().c_iflag & IXON, 0u);
    termios cooked = slaveTermios();
    cooked.c_lflag |= ICANON | ECHO;
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    tcsetattr(fd, TCSANOW, &cooked);
    close(fd);

    COM_CONFIG zero{};
    configure(zero);
    const termios t = slaveTermios();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));

    // Read mode 2 at 120 ms still holds.
    uint8_t b;
    fixtures::Lapse t0;
    EXPECT_EQ(com_get_byte(h, &b), COM_NOTHING);
    EXPECT_GE(t0.elapsed(), 80ms);
    EXPECT_LT(t0.unloaded(), 400ms);
}

TEST_F(ComPort, ReadModesWithAndWithoutPendingBytes)
{
    char buf[16];
    uint32_t n;
    fixtures::Lapse t0;

    // Mode 2, nothing there: empty after the time-out.
    readMode(2, 120);
    n = sizeof buf;
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_read(h, buf, &n), COM_NOTHING);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(t0.elapsed(), 80ms);
    EXPECT_LT(t0.unloaded(), 400ms);

    // Mode 2, bytes waiting: at once with those bytes (well before the time-out).
    readMode(2, 3000);
    pty.write(std::string("abc"));
    ASSERT_TRUE(pty.arrived(3));
    n = sizeof buf;
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_LT(t0.unloaded(), 1500ms);
    EXPECT_EQ(std::string(buf, n), "abc");

    // Mode 2, a byte comes later: returns with it, before the time-out.
    readMode(2, 2000);
    n = sizeof buf;
    t0 = fixtures::Lapse();
    std::jthread late(
        [&]
        {
            const auto onPath = t0.join();
            yield_thread(50);
            pty.write(std::string("z"));
        });
    EXPECT_EQ(com_read(h, buf, &n), 0);
    late.join();
    EXPECT_LT(t0.unloaded(), 1500ms);
    EXPECT_EQ(std::string(buf, n), "z");

    // Mode 1: waits the whole time for the full count.
    readMode(1, 120);
    pty.write(std::string("xy"));
    n = sizeof buf;
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_GE(t0.elapsed(), 80ms);
    EXPECT_LT(t0.unloaded(), 400ms);
    EXPECT_EQ(std::string(buf, n), "xy");
    n = 4;
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_read(h, buf, &n), COM_NOTHING);
    EXPECT_GE(t0.elapsed(), 80ms);
    EXPECT_LT(t0.unloaded(), 400ms);

    // Mode 1 ends as soon as the count is in; mode 3 waits for it.
    readMode(1, 3000);
    pty.write(std::string("1234"));
    n = 4;
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_LT(t0.unloaded(), 1500ms);
    readMode(3, 0);
    std::jthread slow(
        [&]
        {
            pty.write(std::string("ab"));
            yield_thread(150);
            pty.write(std::string("cd"));
        });
    n = 4;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    slow.join();
    EXPECT_EQ(std::string(buf, n), "abcd");
}

TEST_F(ComPort, GetAndPutByte)
{
    configure(transferConfig());
    EXPECT_EQ(com_put_byte(h, 0x02), 0);
    EXPECT_EQ(com_put_byte_immediate(h, 0x1B), 0);
    EXPECT_EQ(pty.read(1000ms, 2), "\x02\x1b");
    pty.write(std::string("\xff"));
    uint8_t b = 0;
    EXPECT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, 0xFF);
}

TEST_F(ComPort, WriteStoppedByXoffTimesOut)
{
    COM_CONFIG c = transferConfig();
    c.xon_xoff_out = 1;
    configure(c);
    // The far end sends a flow control character and a mark after it: once
    // the mark can be read, the terminal has taken the character in.
    const auto control = [&](char flow)
    {
        pty.write(std::string{flow, 'M'});
        uint8_t mark = 0;
        fixtures::Lapse t0;
        int32_t rc = COM_NOTHING;
        while (rc != 0 && t0.elapsed() < 30000ms)
            rc = com_get_byte(h, &mark);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(mark, 'M');
    };
    control('\x13'); // XOFF
    uint32_t n = 10;
    fixtures::Lapse t0;
    EXPECT_EQ(com_write(h, "0123456789", &n), COM_NOTHING);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(t0.elapsed(), 100ms); // 120 + 10 * 2 ms
    EXPECT_LT(t0.unloaded(), 30000ms);

    fixtures::StdoutCapture out;
    EXPECT_EQ(com_put_byte(h, 'x'), COM_NOTHING);
    EXPECT_EQ(out.text(), "Error in GetOverlappedResult rc=110\n");

    control('\x11'); // XON
    n = 10;
    EXPECT_EQ(com_write(h, "0123456789", &n), 0);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(pty.read(1000ms, 10), "0123456789");
}

TEST_F(ComPort, PerByteTimeAtBaudZeroIsTwoMilliseconds)
{
    termios t = slaveTermios();
    cfsetospeed(&t, B0);
    cfsetispeed(&t, B0);
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
    COM_CONFIG c{};
    c.write_timeout_mode = 1;
    c.write_timeout = 50;
    c.xon_xoff_out = 1;
    configure(c);                    // baud unchanged (0): no division by zero
    pty.write(std::string("\x13M")); // the mark comes in once XOFF has been taken
    ASSERT_TRUE(pty.arrived(1));
    EXPECT_EQ(com_flush_in_buffer(h), 0);
    uint32_t n = 10;
    fixtures::Lapse t0;
    EXPECT_EQ(com_write(h, "0123456789", &n), COM_NOTHING);
    EXPECT_GE(t0.elapsed(), 60ms); // 50 + 10 * 2 ms
    EXPECT_LT(t0.unloaded(), 1000ms);
}

TEST_F(ComPort, FlushInDiscardsAndNullStripDropsZeros)
{
    configure(transferConfig());
    pty.write(std::string("old"));
    ASSERT_TRUE(pty.arrived(3));
    EXPECT_EQ(com_flush_in_buffer(h), 0);
    EXPECT_EQ(com_flush_out_buffer(h), 0);
    uint8_t b;
    EXPECT_EQ(com_get_byte(h, &b), COM_NOTHING);

    COM_CONFIG c = transferConfig();
    c.null_strip = 1;
    configure(c);
    pty.write(std::string("a\0b\0\0c", 6));
    ASSERT_TRUE(pty.arrived(6));
    char buf[16];
    uint32_t n = sizeof buf;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "abc");

    // Only zeros arrive: nothing was read.
    pty.write(std::string("\0\0", 2));
    ASSERT_TRUE(pty.arrived(2));
    n = sizeof buf;
    EXPECT_EQ(com_read(h, buf, &n), COM_NOTHING);
    EXPECT_EQ(n, 0u);
}

// A burst is read at once; the bytes not yet taken are still input: they
// come next and in order, raise the byte event, and a flush drops them.
TEST_F(ComPort, BytesReadAheadStayInputUntilTakenOrFlushed)
{
    configure(transferConfig());
    pty.write(std::string("abcdef"));
    ASSERT_TRUE(pty.arrived(6));
    uint8_t b = 0;
    ASSERT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, 'a');
    char buf[16];
    uint32_t n = 2;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "bc");

    EXPECT_EQ(com_set_event_mask(h, COM_EV_RXCHAR), 0);
    uint16_t ev = 0;
    COM_LINE_STATE ls;
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 2000), 0);
    EXPECT_EQ(ev, COM_EV_RXCHAR);
    EXPECT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, 'd');

    EXPECT_EQ(com_flush_in_buffer(h), 0);
    EXPECT_EQ(com_get_byte(h, &b), COM_NOTHING);
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 50), COM_TIMEOUT);

    // Read ahead, then the rest from the device: a full count in mode 1.
    pty.write(std::string("ghi"));
    ASSERT_TRUE(pty.arrived(3));
    EXPECT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, 'g');
    readMode(1, 3000);
    std::jthread late(
        [&]
        {
            yield_thread(50);
            pty.write(std::string("jk"));
        });
    n = 4;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    late.join();
    EXPECT_EQ(std::string(buf, n), "hijk");
}

// A drain lasts as long as the line needs at the set speed (a pty reports
// nothing), ends early once the far end answers or the output is flushed,
// and ends on cancel.
TEST_F(ComPort, DrainWaitsForTheLineOrTheAnswer)
{
    configure(transferConfig()); // 9600 baud 8N1: 1.04 ms a byte
    fixtures::Lapse t0;
    EXPECT_EQ(com_drain_out_buffer(h), 0);
    EXPECT_LT(t0.unloaded(), 1000ms);

    const std::string bytes(96, 'w');
    EXPECT_GE(writeAndDrain(bytes).elapsed, 99ms); // 96 x 1.04 ms
    EXPECT_EQ(pty.read(1000ms, 96), bytes);

    // 960 bytes need a second on the line, but the answer comes before.
    const std::string many(960, 'm');
    EXPECT_LT(writeAndDrain(many, 50).unloaded, 900ms);
    uint8_t b = 0;
    EXPECT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, '!');
    EXPECT_EQ(pty.read(1000ms, 960), many);

    // Flushed output is not waited for.
    uint32_t n = 960;
    ASSERT_EQ(com_write(h, many.data(), &n), 0);
    EXPECT_EQ(com_flush_out_buffer(h), 0);
    t0 = fixtures::Lapse();
    EXPECT_EQ(com_drain_out_buffer(h), 0);
    EXPECT_LT(t0.unloaded(), 900ms);
    pty.drain();

    // Cancelled once the drain waits; it ends then, unless the cancel really
    // came after the second on the line.
    n = 960;
    const pid_t drainer = gettid();
    t0 = fixtures::Lapse();
    ASSERT_EQ(com_write(h, many.data(), &n), 0);
    std::chrono::milliseconds cancelled{};
    std::jthread cancel(
        [&]
        {
            const auto onPath = t0.join();
            EXPECT_TRUE(fixtures::eventually([&] { return fixtures::asleep(drainer); }));
            cancelled = t0.elapsed();
            com_cancel_io(h);
        });
    const int32_t rc = com_drain_out_buffer(h);
    cancel.join();
    if (rc == 0)
    {
        EXPECT_GE(cancelled, 990ms);
    }
    else
    {
        EXPECT_EQ(rc, ECANCELED);
        EXPECT_LT(t0.unloaded(), 900ms);
    }
    EXPECT_EQ(com_drain_out_buffer(0), EINVAL);
}

// Input that waited before the write, in the driver or read ahead, is no
// answer: the drain waits for the line; an answer that follows still ends it.
TEST_F(ComPort, InputWaitingBeforeTheWriteDoesNotEndTheDrain)
{
    configure(transferConfig());
    const std::string bytes(96, 'w');
    for (const bool readAhead : {false, true})
    {
        pty.write(std::string("old"));
        ASSERT_TRUE(pty.arrived(3));
        uint8_t b = 0;
        if (readAhead)
        {
            ASSERT_EQ(com_get_byte(h, &b), 0); // "ld" stays read ahead
        }
        EXPECT_GE(writeAndDrain(bytes).elapsed, 99ms) << "read ahead: " << readAhead;
        EXPECT_EQ(pty.read(1000ms, 96), bytes);
        EXPECT_EQ(com_flush_in_buffer(h), 0);
    }

    pty.write(std::string("old"));
    ASSERT_TRUE(pty.arrived(3));
    const auto took = writeAndDrain(std::string(960, 'm'), 50);
    EXPECT_GE(took.elapsed, 40ms);
    EXPECT_LT(took.unloaded, 900ms);
    char buf[8];
    uint32_t n = sizeof buf;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "old!");
}

// An answer ends the line's time as well: what is written next waits for
// its own bytes only, however often the far end answers early.
TEST_F(ComPort, AnEarlyAnswerLeavesNoLineTimeBehind)
{
    configure(transferConfig());
    for (int round = 0; round < 3; ++round)
    {
        writeAndDrain(std::string(960, 'm'), 30);
        uint8_t b = 0;
        EXPECT_EQ(com_get_byte(h, &b), 0);
        const auto took = writeAndDrain(std::string(96, 'f'));
        EXPECT_GE(took.elapsed, 99ms);
        EXPECT_LT(took.unloaded, 600ms) << "round " << round; // not the 960 bytes' second
        pty.drain();
    }
}

TEST_F(ComPort, HangUpDuringTheDrainGivesEio)
{
    configure(transferConfig());
    // The hang-up comes once the drain waits; it ends then, unless the
    // hang-up really came after the second on the line.
    const std::string many(960, 'm');
    uint32_t n = static_cast<uint32_t>(many.size());
    const pid_t drainer = gettid();
    fixtures::Lapse t0;
    ASSERT_EQ(com_write(h, many.data(), &n), 0);
    std::chrono::milliseconds hungUp{};
    std::jthread hang(
        [&]
        {
            const auto onPath = t0.join();
            EXPECT_TRUE(fixtures::eventually([&] { return fixtures::asleep(drainer); }));
            hungUp = t0.elapsed();
            pty.closeMaster();
        });
    const int32_t rc = com_drain_out_buffer(h);
    hang.join();
    if (rc == 0)
    {
        EXPECT_GE(hungUp, 990ms);
    }
    else
    {
        EXPECT_EQ(rc, EIO);
        EXPECT_LT(t0.unloaded(), 900ms);
    }
    EXPECT_EQ(com_drain_out_buffer(h), EIO); // again, at once
}

// The drain counts the character time of the speed the device has: the one
// found at open, then the one a configuration set, never one it refused.
TEST_F(ComPort, DrainFollowsTheSpeedInForce)
{
    ASSERT_EQ(com_close(h), 0);
    termios t = slaveTermios();
    cfsetospeed(&t, B2400); // 4.17 ms a byte
    cfsetispeed(&t, B2400);
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, 0x0404), 0);
    const std::string bytes(48, 'w');
    EXPECT_GE(writeAndDrain(bytes).elapsed, 190ms); // 48 x 4.17 ms
    pty.drain();

    configure(transferConfig()); // 48 x 1.04 ms
    for (const uint8_t dtr : {uint8_t{3}, uint8_t{2}})
    {
        COM_CONFIG slow = transferConfig();
        slow.baud_rate = 300; // 48 bytes would take 1.6 s
        slow.dtr_control = dtr;
        slow.rts_control = dtr == 3 ? 2 : 4; // DTR handshake, then RTS toggle: refused
        EXPECT_EQ(com_set_config(h, &slow), EOPNOTSUPP);
        const auto took = writeAndDrain(bytes);
        EXPECT_GE(took.elapsed, 49ms);
        EXPECT_LT(took.unloaded, 800ms) << "dtr " << int(dtr);
        pty.drain();
    }
}

TEST_F(ComPort, ZeroCountAndNullBuffersPrintTheCheckLine)
{
    configure(transferConfig());
    pty.write(std::string("k"));
    fixtures::StdoutCapture out;
    char buf[4];
    uint32_t n = 0;
    EXPECT_EQ(com_read(h, buf, &n), EINVAL);
    EXPECT_EQ(com_write(h, nullptr, &n), EINVAL);
    EXPECT_EQ(com_get_byte(h, nullptr), EINVAL);
    COM_LINE_STATE* none = nullptr;
    EXPECT_EQ(com_get_line_state(h, none), EINVAL);
    const std::string text = out.text();
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(^    com_io\[    com_read\] Q_REQUIRE_PARAM\(\*buffer_size != NULL\) )"
                         R"(failed on line \d+\n)")))
        << text;
    EXPECT_NE(text.find("[   com_write] Q_REQUIRE_PARAM(buffer != NULL)"), std::string::npos);
    EXPECT_NE(text.find("[com_get_byte] Q_REQUIRE_PARAM(byte != NULL)"), std::string::npos);
    EXPECT_NE(text.find("Q_REQUIRE_PARAM(lines != NULL)"), std::string::npos);
    uint8_t b = 0;
    EXPECT_EQ(com_get_byte(h, &b), 0); // the port was not touched
    EXPECT_EQ(b, 'k');
}

TEST_F(ComPort, HangUpDuringReadEndsWithEio)
{
    readMode(3, 0);
    char buf[8];
    uint32_t n = sizeof buf;
    fixtures::Lapse t0;
    std::jthread hang(
        [&]
        {
            const auto onPath = t0.join();
            yield_thread(50);
            pty.closeMaster();
        });
    EXPECT_EQ(com_read(h, buf, &n), EIO);
    hang.join();
    EXPECT_EQ(n, 0u);
    EXPECT_LT(t0.unloaded(), 5000ms);
    uint8_t b;
    EXPECT_EQ(com_get_byte(h, &b), EIO); // again, at once
}

TEST_F(ComPort, WaitEventTimesOutLeavingTheEventAlone)
{
    configure(transferConfig());
    EXPECT_EQ(com_set_event_mask(h, 0xFFFF), 0);
    uint8_t status = 9;
    EXPECT_EQ(com_get_transmit_status(h, &status), 0);
    EXPECT_EQ(status, 0);
    uint16_t ev = 0xBEEF;
    COM_LINE_STATE ls;
    std::memset(&ls, 0xFF, sizeof ls);
    fixtures::Lapse t0;
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 120), COM_TIMEOUT);
    EXPECT_GE(t0.elapsed(), 80ms);
    EXPECT_LT(t0.unloaded(), 1000ms);
    EXPECT_EQ(ev, 0xBEEF);
    EXPECT_EQ(ls.cts + ls.dsr + ls.ring + ls.dcd + ls.rts + ls.dtr, 0); // still filled

    pty.write(std::string("r"));
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 2000), 0);
    EXPECT_EQ(ev, COM_EV_RXCHAR);
    uint8_t b;
    EXPECT_EQ(com_get_byte(h, &b), 0);

    EXPECT_EQ(com_set_event_mask(h, COM_EV_TXEMPTY | 0x0002), 0);
    EXPECT_EQ(com_put_byte(h, 'o'), 0);
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 2000), 0);
    EXPECT_EQ(ev, COM_EV_TXEMPTY);
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 50), COM_TIMEOUT); // reported once
    EXPECT_EQ(com_set_event_mask(h, COM_EV_RXCHAR), 0);
    EXPECT_EQ(com_get_transmit_status(h, &status), 0);
    EXPECT_EQ(status, 4);
}

TEST_F(ComPort, EventThreadPostsTheSemaphoreWhichOutlivesThePort)
{
    fixtures::ToneRecorder tones;
    configure(transferConfig());
    ASSERT_EQ(com_set_event_mask(h, COM_EV_RXCHAR), 0);
    ESemaphore sem;
    const auto before = fixtures::threads();
    ASSERT_EQ(com_set_event_sem(h, sem), 0u);
    const uint32_t started = time_ms();
    while (tones.count() == 0 && since(started) < 5000)
        yield_thread(1); // the thread's first step
    EXPECT_EQ(tones.tones(), (std::vector<fixtures::ToneRecorder::Tone>{{1000, 1000}}));

    uint16_t ev = 0xFFFF;
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, 0);
    pty.write(std::string("x"));
    ASSERT_TRUE(sem.wait(5000));
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, COM_EV_RXCHAR);
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, 0); // once per event
    uint8_t b = 0;
    EXPECT_EQ(com_get_event_rx_char(h, &b), 0);
    EXPECT_EQ(b, 'x');
    COM_LINE_STATE ls;
    std::memset(&ls, 0xFF, sizeof ls);
    EXPECT_EQ(com_get_event_line_state(h, &ls), 0);
    EXPECT_EQ(ls.cts + ls.dsr + ls.ring + ls.dcd, 0);

    // A second semaphore replaces the first.
    ESemaphore next;
    sem.reset();
    ASSERT_EQ(com_set_event_sem(h, next), 0u);
    pty.write(std::string("y"));
    ASSERT_TRUE(next.wait(5000));
    EXPECT_FALSE(sem.wait(0));

    fixtures::Lapse t0;
    t0.addStartedSince(before); // the event thread
    EXPECT_EQ(com_close(h), 0);
    EXPECT_LT(t0.unloaded(), 1000ms); // the thread stops at once
    h = 0;
    next.reset();
    next.post();
    EXPECT_TRUE(next.wait(0));
    EXPECT_EQ(tones.count(), 1u);
}

TEST(ComEvents, PortClosedRightAfterTheThreadStartedAndAfterHangUp)
{
    fixtures::ToneRecorder tones;
    for (int i = 0; i < 20; ++i)
    {
        fixtures::PtyPair pty;
        uint32_t h = 0;
        ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, 0x0404), 0);
        com_set_event_mask(h, COM_EV_ALL);
        uint16_t ev;
        com_get_event(h, &ev);
        if (i % 2)
            pty.closeMaster(); // the thread sees a hang-up and keeps quiet
        yield_thread(i % 5);
        EXPECT_EQ(com_close(h), 0);
    }
}

TEST(ComEvents, HangUpIsReportedOnceAsCarrierLostAndTheThreadSleeps)
{
    fixtures::ToneRecorder tones;
    fixtures::PtyPair pty;
    uint32_t h = 0;
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, 0x0404), 0);
    ASSERT_EQ(com_set_event_mask(h, COM_EV_ALL), 0);
    ESemaphore sem;
    ASSERT_EQ(com_set_event_sem(h, sem), 0u);
    pty.write(std::string("a"));
    ASSERT_TRUE(sem.wait(5000));
    sem.reset();
    uint16_t ev = 0;
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, COM_EV_RXCHAR);

    pty.closeMaster();
    ASSERT_TRUE(sem.wait(5000));
    sem.reset();
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, COM_EV_RLSD); // the carrier is lost, no byte came
    COM_LINE_STATE ls;
    std::memset(&ls, 0xFF, sizeof ls);
    EXPECT_EQ(com_get_event_line_state(h, &ls), 0);
    EXPECT_EQ(ls.dcd, 0);

    // For a second after: no post, and the thread spends next to no time.
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    fixtures::Lapse t0;
    int posts = 0;
    while (t0.elapsed() < 1000ms)
        if (sem.wait(20))
        {
            ++posts;
            sem.reset();
        }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double cpuMs = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
    EXPECT_EQ(posts, 0);
    EXPECT_LT(cpuMs, 300.0); // a thread that spins spends the whole second
    EXPECT_EQ(com_get_event(h, &ev), 0);
    EXPECT_EQ(ev, 0);
    EXPECT_EQ(com_close(h), 0);
}

TEST_F(ComPort, WaitEventOnAHungUpPortFailsAndLeavesTheEventAlone)
{
    ASSERT_EQ(com_set_event_mask(h, COM_EV_RXCHAR), 0);
    uint16_t ev = 0xBEEF;
    COM_LINE_STATE ls{};
    fixtures::StdoutCapture out;
    const pid_t waiter = gettid();
    std::jthread hang(
        [&]
        {
            // Hung up once the wait has begun.
            EXPECT_TRUE(fixtures::eventually([&] { return fixtures::asleep(waiter); }, 30s));
            pty.closeMaster();
        });
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 60000), EIO); // hung up while waiting
    hang.join();
    ASSERT_EQ(com_set_event_mask(h, COM_EV_CTS), 0);
    EXPECT_EQ(com_wait_event(h, &ev, &ls, 5000), EIO); // hung up before, whatever the mask
    EXPECT_EQ(ev, 0xBEEF);
    EXPECT_EQ(out.text(), "com_wait_event::gor -> Input/output error\n"
                          "com_wait_event::wce -> Input/output error\n");
}

TEST(ComEvents, StartToneOnATerminalNeverDelaysAClose)
{
    BeepSink old = set_beep_sink(nullptr); // the default sink
    fixtures::PtyPair term;
    const int fd = open(term.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    fflush(stderr);
    const int savedErr = dup(2);
    dup2(fd, 2);
    close(fd);

    fixtures::PtyPair pty;
    uint32_t h = 0;
    fixtures::Lapse::Took took{};
    if (com_open(pty.slavePath().c_str(), &h, 0x0404) == 0)
    {
        ESemaphore sem;
        const auto before = fixtures::threads();
        com_set_event_sem(h, sem); // the thread starts with its 1000 ms tone
        fixtures::Lapse t0;
        t0.addStartedSince(before); // the event thread
        com_close(h);
        took = t0.took();
    }
    dup2(savedErr, 2);
    close(savedErr);
    set_beep_sink(old);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(term.read(2000ms, 1), "\a"); // it rang
    EXPECT_LT(took.unloaded, 500ms);
}

TEST_F(ComPort, DtrHandshakeAndRtsToggleWithoutTheMeansAreRefused)
{
    COM_CONFIG c = transferConfig();
    c.baud_rate = 4800;
    c.dtr_control = 3; // no DTR flow control on Linux
    EXPECT_EQ(com_set_config(h, &c), EOPNOTSUPP);
    c.dtr_control = 2;
    c.rts_control = 4; // a pty has no RS-485 mode
    EXPECT_EQ(com_set_config(h, &c), EOPNOTSUPP);
    termios t = slaveTermios();
    EXPECT_NE(cfgetospeed(&t), B4800); // the line settings were not written
    c.rts_control = 2;
    EXPECT_EQ(com_set_config(h, &c), 0);
    t = slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B4800);
}

// An answer that came after the write, before the drain began (while the
// caller reported its progress), ends the drain at once, whether it still
// waits or was read meanwhile.
TEST_F(ComPort, AnAnswerBeforeTheDrainEndsIt)
{
    configure(transferConfig());
    const std::string many(960, 'm'); // a second on the line
    for (const bool readFirst : {false, true})
    {
        uint32_t n = static_cast<uint32_t>(many.size());
        ASSERT_EQ(com_write(h, many.data(), &n), 0);
        EXPECT_EQ(pty.read(1000ms, 960), many);
        pty.write(std::string("!"));
        ASSERT_TRUE(pty.arrived(1));
        uint8_t b = 0;
        if (readFirst)
        {
            ASSERT_EQ(com_get_byte(h, &b), 0);
            EXPECT_EQ(b, '!');
        }
        fixtures::Lapse t0;
        EXPECT_EQ(com_drain_out_buffer(h), 0);
        EXPECT_LT(t0.unloaded(), 500ms) << "read first: " << readFirst;
        EXPECT_EQ(com_flush_in_buffer(h), 0);
    }
}

// Answers read without a drain end the line's time as well: a short write
// after many answered ones waits for its own bytes only.
TEST_F(ComPort, AnswersReadWithoutADrainLeaveNoLineTimeBehind)
{
    configure(transferConfig());
    const std::string frame(96, 'f'); // 100 ms on the line
    for (int round = 0; round < 20; ++round)
    {
        uint32_t n = static_cast<uint32_t>(frame.size());
        ASSERT_EQ(com_write(h, frame.data(), &n), 0);
        ASSERT_EQ(pty.read(1000ms, 96), frame);
        pty.write(std::string("!"));
        uint8_t b = 0;
        ASSERT_EQ(com_get_byte(h, &b), 0);
        EXPECT_EQ(b, '!');
    }
    const auto took = writeAndDrain(std::string(10, 's'));
    EXPECT_GE(took.elapsed, 10ms);
    EXPECT_LT(took.unloaded, 600ms); // not the 2 s of the twenty frames
    pty.drain();
}

// An answer that nobody read still tells that the far end heard the write
// before: the next write's drain waits for its own bytes only, not for the
// rest of the earlier write's time on the line.
TEST_F(ComPort, AnUnreadAnswerLeavesNoLineTimeBehind)
{
    using Clock = std::chrono::steady_clock;
    configure(transferConfig());
    const auto charTime = std::chrono::nanoseconds(10'000'000'000 / 9600); // 8N1
    const std::string many(960, 'm');
    uint32_t n = static_cast<uint32_t>(many.size());
    const Clock::time_point first = Clock::now();
    ASSERT_EQ(com_write(h, many.data(), &n), 0);
    const Clock::time_point firstOff = first + charTime * many.size(); // on the line until then
    ASSERT_EQ(pty.read(1000ms, 960), many);
    pty.write(std::string("!"));
    // The answer waits in the driver before the next write begins.
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 5000), 1);
    close(fd);

    const std::string few(10, 's');
    n = static_cast<uint32_t>(few.size());
    const Clock::time_point second = Clock::now();
    ASSERT_EQ(com_write(h, few.data(), &n), 0);
    EXPECT_EQ(com_drain_out_buffer(h), 0);
    const Clock::time_point drained = Clock::now();
    // Milliseconds from the first write on.
    const auto at = [&](Clock::time_point t)
    { return std::chrono::duration<double, std::milli>(t - first).count(); };
    const Clock::time_point ownOff = second + charTime * few.size();
    EXPECT_GE(at(drained), at(ownOff)) << "its own bytes";
    ASSERT_LT(at(ownOff), at(firstOff)) << "too late to tell";
    EXPECT_LT(at(drained), at(firstOff)) << "not the earlier write's";
    EXPECT_EQ(pty.read(1000ms, 10), few);
    uint8_t b = 0;
    EXPECT_EQ(com_get_byte(h, &b), 0);
    EXPECT_EQ(b, '!');
}
