// The remote serial service's wire format written out by hand, for test peers
// that speak it without the code under test.
#pragma once
#include "fixtures/TcpPeer.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace comswire
{

inline std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

inline uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// A message: header {reserved, cmd, 3 zero bytes, rc, len} and the data.
inline std::string message(uint8_t cmd, const std::string& data = "", uint32_t rc = 0,
                           uint32_t reserved = 0)
{
    return le32(reserved) + std::string(1, static_cast<char>(cmd)) + std::string(3, '\0') +
           le32(rc) + le32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string readBlock(uint32_t count, uint32_t timeout = 0)
{
    return le32(count) + le32(timeout) + std::string(8, '\0');
}

struct Reply
{
    bool whole = false;
    uint32_t reserved = 0;
    uint8_t cmd = 0;
    uint32_t rc = 0;
    std::string data;
};

// Reads one message from the peer.
inline Reply readReply(const fixtures::TcpPeer& peer,
                       std::chrono::milliseconds within = std::chrono::milliseconds(10000))
{
    Reply r;
    std::string head = peer.read(within, 16);
    if (head.size() < 16)
        return r;
    r.reserved = le32(head, 0);
    r.cmd = static_cast<uint8_t>(head[4]);
    r.rc = le32(head, 8);
    uint32_t len = le32(head, 12);
    r.data = len ? peer.read(within, len) : std::string();
    r.whole = r.data.size() == len;
    return r;
}

// Sends a message in chunks and notes when each went: the time before its
// send and after it (of a send that failed too: the connection was gone by
// its end).
class ChunkedSend
{
public:
    using Clock = std::chrono::steady_clock;
    ChunkedSend(const fixtures::TcpPeer& peer, std::string bytes) : peer_(peer), bytes_(bytes) {}
    // The next `count` bytes, after a pause; false, and nothing sent from
    // then on, where the connection is gone (a receiver may close it on a
    // chunk that came too late).
    bool next(size_t count, std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        if (gone_)
            return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const auto before = Clock::now();
        gone_ = !peer_.trySend(bytes_.substr(at_, count));
        times_.emplace_back(before, Clock::now());
        if (!gone_)
            at_ += count;
        return !gone_;
    }
    bool done() const { return at_ >= bytes_.size(); }
    bool gone() const { return gone_; }

    // Whether a receiver that waits for each chunk up to `gap` after it has
    // read the one before, and for them all up to `total`, had each in time:
    // it waits from no earlier than the start of the send before, so each
    // chunk went in full within `gap` of that start.
    bool inTime(std::chrono::milliseconds gap, std::chrono::milliseconds total) const
    {
        if (times_.empty() || times_.back().second - times_.front().first >= total)
            return false;
        for (size_t i = 1; i < times_.size(); ++i)
            if (times_[i].second - times_[i - 1].first >= gap)
                return false;
        return true;
    }
    // The gaps as sent, for a failure's trace.
    std::string gaps() const
    {
        std::string out = "gaps as sent:";
        for (size_t i = 1; i < times_.size(); ++i)
            out += " " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      times_[i].second - times_[i - 1].first)
                                      .count()) +
                   " ms";
        return out;
    }

private:
    const fixtures::TcpPeer& peer_;
    std::string bytes_;
    size_t at_ = 0;
    bool gone_ = false;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> times_;
};

// Sends a request and reads its reply.
inline Reply ask(const fixtures::TcpPeer& peer, uint8_t cmd, const std::string& data = "")
{
    peer.send(message(cmd, data));
    return readReply(peer);
}

} // namespace comswire

#include "fixtures/StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <iostream>

namespace comswire
{

// Ends the capture of standard output; when the test has failed meanwhile,
// shows what was captured (the failure messages among it).
inline std::string endCapture(fixtures::StdoutCapture& capture)
{
    std::string out = capture.text();
    if (testing::Test::HasFailure())
        std::cerr << "--- captured output ---\n" << out << "---\n";
    return out;
}

} // namespace comswire

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace comswire
{

// The running test started anew in a child process: the test program runs
// only this test, with `role` in the environment variable KT_COMS_ROLE, its
// standard input a pipe that closes on `stop` and its standard output the
// file `log`. A new program, not a fork alone: its heap holds no free room
// left by earlier tests, and a sanitizer lets it start threads.
class TestChild
{
public:
    // The role of this process; null in the test itself.
    static const char* role() { return std::getenv("KT_COMS_ROLE"); }

    TestChild(const std::string& role, const std::string& log)
    {
        const testing::TestInfo* me = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            std::string("--gtest_filter=") + me->test_suite_name() + "." + me->name();
        const std::string mark = "KT_COMS_ROLE=" + role;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KT_COMS_ROLE=", 13) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(mark.c_str()));
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>("test-child"), const_cast<char*>(filter.c_str()),
                        nullptr};
        int in[2];
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::pipe2(in, O_CLOEXEC) != 0)
        {
            if (out >= 0)
                ::close(out);
            return;
        }
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::dup2(in[0], 0);
            ::dup2(out, 1);
            ::execve("/proc/self/exe", argv, env.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out);
        input_ = in[1];
    }
    ~TestChild() { stop(); }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    bool started() const { return pid_ > 0; }

    // Closes the child's input and waits for its end (killed when it has not
    // ended within 60 s, a bound for a hang only): its wait status.
    int stop()
    {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
        if (pid_ <= 0)
            return status_;
        for (int i = 0; i < 6000 && ::waitpid(pid_, &status_, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &status_, WNOHANG) == 0)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
        pid_ = -1;
        return status_;
    }

    // In the child: returns once the test calls stop (its input ends).
    static void waitForStop()
    {
        for (;;)
        {
            char c;
            const ssize_t n = ::read(0, &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                return;
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -1;
};

inline bool exitedCleanly(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace comswire
