// Opening serial ports: what is opened and how, who is kept out.
#include "fixtures/PtyPair.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/TempDir.hpp"

#include <plinth/com_io.hpp>
#include <plinth/com_io_testing.hpp>
#include <plinth/thread.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Runs `job` in a child process; its exit status (the low byte of what it
// returned), or -1 when it did not exit.
template <class Job> int inChild(Job job)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(job() & 0xFF);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// com_open in another process: its result, or 99 when it took more than 2 s.
int openElsewhere(const std::string& port, uint32_t flags)
{
    return inChild(
        [&]
        {
            uint32_t h = 0;
            const uint32_t t0 = time_ms();
            const int32_t rc = com_open(port.c_str(), &h, flags);
            return time_ms() - t0 > 2000 ? 99 : rc;
        });
}
} // namespace

TEST(ComOpen, RefusesMissingDevicesNonTerminalsAndNullArguments)
{
    uint32_t h = 77;
    EXPECT_EQ(com_open("/dev/no-such-tty", &h, 0x0404), ENOENT);
    EXPECT_EQ(h, 0u);
    fixtures::TempDir dir;
    dir.write("plain", "x");
    h = 77;
    EXPECT_EQ(com_open(dir.file("plain").c_str(), &h, 0x0404), ENOTTY);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(com_open(dir.file("new").c_str(), &h, 0x0404), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new"))); // never created

    fixtures::StdoutCapture out;
    EXPECT_EQ(com_open(nullptr, &h, 0x0404), EINVAL);
    EXPECT_EQ(com_open("/dev/null", nullptr, 0x0404), EINVAL);
    EXPECT_TRUE(std::regex_search(
        out.text(), std::regex(R"(^    com_io\[    com_open\] Q_REQUIRE_PARAM\(device != NULL\) )"
                               R"(failed on line \d+\n    com_io\[    com_open\] )"
                               R"(Q_REQUIRE_PARAM\(handle != NULL\) failed on line \d+\n$)")));
}

TEST(ComOpen, HandleZeroAndClosedHandlesAreRefused)
{
    fixtures::PtyPair pty;
    uint32_t h = 0;
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &h, 0x0404), 0);
    EXPECT_TRUE(com_assertvalid(h));
    ASSERT_EQ(com_close(h), 0);
    EXPECT_FALSE(com_assertvalid(h));
    EXPECT_FALSE(com_assertvalid(0));
    uint8_t b;
    EXPECT_EQ(com_get_byte(h, &b), EBADF);
    EXPECT_EQ(com_close(h), EBADF);

    fixtures::StdoutCapture out;
    uint32_t n = 4;
    char buf[4];
    EXPECT_EQ(com_read(0, buf, &n), EINVAL);
    EXPECT_EQ(com_close(0), EINVAL);
    const std::string text = out.text();
    EXPECT_NE(text.find("    com_io[    com_read] Q_REQUIRE_PARAM(handle != NULL) failed on line "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    com_io[   com_close] Q_REQUIRE_PARAM(handle != NULL)"),
              std::string::npos);
}

TEST(ComOpen, ExclusiveOpenKeepsOthersOut)
{
    fixtures::PtyPair pty;
    uint32_t a = 0, b = 0;
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &a, 0x0004 | 0x0800), 0);
    EXPECT_EQ(com_open(pty.slavePath().c_str(), &b, 0x0404), EBUSY);
    EXPECT_EQ(b, 0u);
    com_close(a);
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &a, 0x0404), 0);
    ASSERT_EQ(com_open(pty.slavePath().c_str(), &b, 0x0404), 0); // shared
    com_close(a);
    com_close(b);
}

TEST(ComOpen, NonTerminalsAreRefusedWithoutBeingOpened)
{
    fixtures::TempDir dir;
    dir.write("plain", "x");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fixtures::PtyPair pty;
    for (auto [link, target] : {std::pair<const char*, std::string>{"ttyUSB0", dir.file("plain")},
                                {"ttyUSB1", dir.file("fifo")},
                                {"ttyUSB2", pty.slavePath()}})
        ASSERT_EQ(symlink(target.c_str(), dir.file(link).c_str()), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, dir.path().c_str(),
                          IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
        0);

    for (const char* name : {"plain", "fifo", "ttyUSB0", "ttyUSB1"})
        for (uint32_t flags : {0x0404u, 0x0001u, 0x0002u, 0x0400u})
        {
            uint32_t h = 77;
            EXPECT_EQ(com_open(dir.file(name).c_str(), &h, flags), ENOTTY) << name << flags;
            EXPECT_EQ(h, 0u);
        }
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was opened";
    EXPECT_EQ(errno, EAGAIN);
    close(watch);

    uint32_t h = 0;
    EXPECT_EQ(com_open("/dev/null", &h, 0x0404), ENOTTY);            // a device, not a terminal
    ASSERT_EQ(com_open(dir.file("ttyUSB2").c_str(), &h, 0x0404), 0); // a link to a terminal
    EXPECT_EQ(com_put_byte(h, 'k'), 0);
    EXPECT_EQ(pty.read(2000ms, 1), "k");
    EXPECT_EQ(com_close(h), 0);
}

// Any sharing flag makes the open exclusive for every other process: it is
// refused at once while another open holds the port, and refuses every open
// after it; the holder's port goes on. The lock ends with its holder.
TEST(ComOpen, AnExclusiveOpenKeepsOtherProcessesOut)
{
    fixtures::PtyPair pty;
    const std::string port = pty.slavePath();
    const uint32_t shared = COM_OPEN_READWRITE | 0x0400;
    const uint32_t exclusive = COM_OPEN_READWRITE | COM_DENY_ALL;
    uint32_t h = 0;
    ASSERT_EQ(com_open(port.c_str(), &h, exclusive), 0);
    for (uint32_t flags :
         {shared, exclusive, COM_OPEN_READ | COM_DENY_READ, COM_OPEN_WRITE | COM_DENY_WRITE})
        EXPECT_EQ(openElsewhere(port, flags), EBUSY) << std::hex << flags;
    uint32_t n = 3;
    EXPECT_EQ(com_write(h, "TC\r", &n), 0);
    EXPECT_EQ(pty.read(1000ms, 3), "TC\r");
    ASSERT_EQ(com_close(h), 0);

    ASSERT_EQ(com_open(port.c_str(), &h, shared), 0);
    EXPECT_EQ(openElsewhere(port, exclusive), EBUSY);
    EXPECT_EQ(openElsewhere(port, shared), 0);
    ASSERT_EQ(com_close(h), 0);
    EXPECT_EQ(openElsewhere(port, exclusive), 0);

    // A holder in another process that ends without closing.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0)
    {
        uint32_t mine = 0;
        const char rc = static_cast<char>(com_open(port.c_str(), &mine, exclusive));
        char go = 0;
        if (write(ready[1], &rc, 1) == 1 && read(done[0], &go, 1) >= 0)
            _exit(0);
        _exit(1);
    }
    char rc = -1;
    ASSERT_EQ(read(ready[0], &rc, 1), 1);
    ASSERT_EQ(rc, 0);
    h = 77;
    EXPECT_EQ(com_open(port.c_str(), &h, shared), EBUSY);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(write(done[1], "x", 1), 1);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
    ASSERT_EQ(com_open(port.c_str(), &h, exclusive), 0);
    EXPECT_EQ(com_close(h), 0);
}

// A device node of a driver that is no terminal (here the null device) is
// refused without its open routine ever running, in any access mode.
TEST(ComOpen, ADeviceThatIsNoTerminalIsNeverOpened)
{
    fixtures::TempDir dir;
    const std::string node = dir.file("null");
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node: " << std::strerror(errno);
    ASSERT_EQ(symlink(node.c_str(), dir.file("ttyUSB0").c_str()), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, node.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
    for (const std::string& name : {node, dir.file("ttyUSB0")})
        for (uint32_t flags : {0x0404u, 0x0001u, 0x0002u, 0x0400u, 0x0804u})
        {
            uint32_t h = 77;
            EXPECT_EQ(com_open(name.c_str(), &h, flags), ENOTTY) << name << " " << flags;
            EXPECT_EQ(h, 0u);
        }
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the device was opened";

    const int fd = open(node.c_str(), O_RDONLY); // the watch does see an open
    if (fd >= 0)
    {
        close(fd);
        EXPECT_GT(read(watch, events, sizeof events), 0);
    }
    close(watch);
}

// The checked device is reopened through its descriptor, never by its name
// again: where /proc is not there to do so, the open is refused.
TEST(ComOpen, WithoutProcTheOpenIsRefused)
{
    fixtures::PtyPair pty;
    const std::string port = pty.slavePath();
    fixtures::TempDir dir;
    const std::string said = dir.file("stderr");
    constexpr int kNoMountSpace = 200, kHandleSet = 201;
    const int rc = inChild(
        [&]
        {
            const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, STDERR_FILENO) < 0)
                return kNoMountSpace;
            // A mount space of our own (a user space too, without privileges)
            // with an empty folder over /proc.
            if ((unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                return kNoMountSpace;
            uint32_t h = 77;
            const int32_t result = com_open(port.c_str(), &h, 0x0404);
            return h != 0 ? kHandleSet : result;
        });
    if (rc == kNoMountSpace)
        GTEST_SKIP() << "no mount namespace of our own";
    EXPECT_EQ(rc, ENOSYS); // what is missing is no device
    EXPECT_EQ(dir.read("stderr"),
              "com_open: /proc/self/fd is not there to open " + port + " through\n");
    uint32_t h = 0; // with /proc, the same port opens
    ASSERT_EQ(com_open(port.c_str(), &h, 0x0404), 0);
    EXPECT_EQ(com_close(h), 0);
}

namespace
{
struct ExclusiveCall
{
    int fd;
    unsigned long request;
    bool open; // the descriptor was still open
    int held;  // the kernel's exclusive mode before the call
};
std::vector<ExclusiveCall>& exclusiveCalls()
{
    static std::vector<ExclusiveCall> calls;
    return calls;
}
int recordExclusive(int fd, unsigned long request)
{
    int held = -1;
    ioctl(fd, TIOCGEXCL, &held);
    exclusiveCalls().push_back({fd, request, fcntl(fd, F_GETFD) != -1, held});
    return ioctl(fd, request);
}
// The exclusive mode's calls recorded, a pseudo-terminal held as a real port
// or not, for the scope.
struct ExclusiveSeam
{
    explicit ExclusiveSeam(bool ptyAsPort)
    {
        exclusiveCalls().clear();
        com_testing::setExclusiveSeam(recordExclusive, ptyAsPort);
    }
    ~ExclusiveSeam() { com_testing::setExclusiveSeam(nullptr, false); }
};
// The kernel's exclusive mode of a terminal, seen through a descriptor of our own.
int kernelExclusive(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int held = -1;
    if (fd >= 0)
    {
        ioctl(fd, TIOCGEXCL, &held);
        close(fd);
    }
    return held;
}
} // namespace

// A real port, held exclusively, is in the kernel's exclusive mode from the
// open until just before its descriptor closes; a shared open leaves the mode alone.
TEST(ComOpen, AnExclusiveRealPortIsHeldByTheKernel)
{
    fixtures::PtyPair pty;
    const std::string port = pty.slavePath();
    ExclusiveSeam seam(true);
    uint32_t h = 0;
    ASSERT_EQ(com_open(port.c_str(), &h, 0x0404), 0);
    EXPECT_EQ(kernelExclusive(port), 0);
    ASSERT_EQ(com_close(h), 0);
    EXPECT_TRUE(exclusiveCalls().empty());

    ASSERT_EQ(com_open(port.c_str(), &h, 0x0404 | COM_DENY_ALL), 0);
    ASSERT_EQ(exclusiveCalls().size(), 1u);
    EXPECT_EQ(exclusiveCalls()[0].request, static_cast<unsigned long>(TIOCEXCL));
    EXPECT_EQ(exclusiveCalls()[0].held, 0);
    EXPECT_EQ(kernelExclusive(port), 1);
    EXPECT_EQ(openElsewhere(port, 0x0404), EBUSY); // the lock as well
    uint32_t n = 3;
    EXPECT_EQ(com_write(h, "TC\r", &n), 0);
    EXPECT_EQ(pty.read(1000ms, 3), "TC\r");
    ASSERT_EQ(com_close(h), 0);
    ASSERT_EQ(exclusiveCalls().size(), 2u);
    const ExclusiveCall& release = exclusiveCalls()[1];
    EXPECT_EQ(release.request, static_cast<unsigned long>(TIOCNXCL));
    EXPECT_EQ(release.fd, exclusiveCalls()[0].fd);
    EXPECT_TRUE(release.open);
    EXPECT_EQ(release.held, 1);
    EXPECT_EQ(kernelExclusive(port), 0);
    EXPECT_EQ(openElsewhere(port, 0x0404 | COM_DENY_ALL), 0);
}

// A pseudo-terminal is held by the lock alone: the kernel's mode would stay
// behind a holder that ends without closing.
TEST(ComOpen, APseudoTerminalIsHeldByTheLockAlone)
{
    fixtures::PtyPair pty;
    const std::string port = pty.slavePath();
    ExclusiveSeam seam(false);
    uint32_t h = 0;
    ASSERT_EQ(com_open(port.c_str(), &h, 0x0404 | COM_DENY_ALL), 0);
    EXPECT_EQ(kernelExclusive(port), 0);
    EXPECT_EQ(openElsewhere(port, 0x0404), EBUSY);
    ASSERT_EQ(com_close(h), 0);
    EXPECT_TRUE(exclusiveCalls().empty());
}

// With fewer descriptors left than the port needs (the device, a wake-up and a
// cancel event), the open is refused; with just enough it opens, and a
// cancel ends a read that waits without a time-out.
TEST(ComOpen, TooFewDescriptorsAreRefusedWithEmfile)
{
    fixtures::PtyPair pty;
    const std::string port = pty.slavePath();
    // Opens, then cancels a read that waits without a time-out: 0 when it ended.
    const auto openAndCancel = [&]
    {
        uint32_t h = 0;
        if (com_open(port.c_str(), &h, 0x0404 | COM_DENY_ALL) != 0)
            return 120;
        COM_CONFIG c = com_config_9600(3, 0, 120);
        if (com_set_config(h, &c) != 0)
            return 121;
        std::jthread cancel(
            [h]
            {
                yield_thread(50);
                com_cancel_io(h);
            });
        uint8_t b = 0;
        const int32_t read = com_get_byte(h, &b);
        cancel.join();
        com_close(h);
        return read == ECANCELED ? 0 : 122;
    };
    const int rc = inChild(
        [&]
        {
            alarm(10); // a read that is never cancelled ends here
            // Once with descriptors to spare: the sanitizers' checks of the
            // calls then need none of their own.
            if (const int first = openAndCancel())
                return first;
            const rlimit few{128, 128};
            const int source = open("/dev/null", O_RDONLY);
            if (source < 0 || setrlimit(RLIMIT_NOFILE, &few) != 0)
                return 100;
            std::vector<int> filler;
            for (int fd; (fd = dup(source)) >= 0;)
                filler.push_back(fd);
            for (size_t left = 0; left < 3; ++left)
            {
                for (size_t i = 0; i < left; ++i)
                    close(filler[filler.size() - 1 - i]);
                uint32_t h = 77;
                if (com_open(port.c_str(), &h, 0x0404 | COM_DENY_ALL) != EMFILE || h != 0)
                    return 110 + static_cast<int>(left);
                for (size_t i = 0; i < left; ++i)
                    if (dup(source) < 0)
                        return 101;
            }
            for (size_t i = 0; i < 3; ++i)
                close(filler[filler.size() - 1 - i]);
            return openAndCancel();
        });
    EXPECT_EQ(rc, 0);
}
