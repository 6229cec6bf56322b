// Ending a serial read or write that waits, from another thread.
#include "fixtures/Eventually.hpp"
#include "fixtures/PtyPair.hpp"

#include <plinth/com_io.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(ComCancelIo, EndsAWaitingReadNowAndUntilClose)
{
    fixtures::PtyPair pty;
    uint32_t h = 0;
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, COM_OPEN_READWRITE), 0);
    COM_CONFIG c{};
    c.read_timeout_mode = 3; // no limit
    c.write_timeout_mode = 2;
    ASSERT_EQ(com_set_config(h, &c), 0);

    int32_t rc = 0;
    uint32_t n = 8;
    char buf[8];
    auto t0 = std::chrono::steady_clock::now();
    std::atomic<pid_t> waiter{0};
    std::jthread reader(
        [&]
        {
            waiter = gettid();
            rc = com_read(h, buf, &n);
        });
    // Cancelled while it waits (a cancel before it would end it as well).
    EXPECT_TRUE(fixtures::eventually([&] { return waiter != 0 && fixtures::asleep(waiter); }));
    EXPECT_EQ(com_cancel_io(h), 0);
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms);
    EXPECT_EQ(rc, ECANCELED);
    EXPECT_EQ(n, 0u);

    // What is there still comes; then nothing waits any more.
    pty.write(std::string("ab"));
    ASSERT_TRUE(pty.arrived(2));
    n = 8;
    EXPECT_EQ(com_read(h, buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "ab");
    uint8_t byte;
    EXPECT_EQ(com_get_byte(h, &byte), ECANCELED);

    EXPECT_EQ(com_close(h), 0);
    EXPECT_EQ(com_cancel_io(h), EBADF);
    EXPECT_EQ(com_cancel_io(0), EBADF);
}
