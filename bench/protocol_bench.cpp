// Whole cards read and written over a pty against the simulated controller,
// in a process of its own, on the lines of kLines: by the card functions on a
// thread (protocol) and by KT840TypeLogic, its progress texts pumped by this
// thread as by the window thread (program). A card's set-up is the port's
// open and drain, up to its command at the controller; its own time the rest.
// Run by `make bench`, or by hand: protocol_bench [cards [line]], where line
// picks the lines whose name holds it ("program paced/8 read"). Exits 1 when
// a card failed.
#include "fixtures/PostQueue.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardImage.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/ser_pb.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBConnection.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using fixtures::SimController;

// Bytes on the wire for a whole card: the command, then per block STX, DLE,
// 4 + 4 nibble characters of length and number, 512 of data, ETX, 4 of CRC
// and the answer.
constexpr double kWireBytes = 3 + 8 * (1 + 1 + 4 + 4 + 512 + 1 + 4 + 1);
constexpr double kBytesPerSecond = 960.0;
// The port set-up reads until the line has been quiet for one read time-out.
constexpr double kInitDrain = 0.120;

// The voluntary context switches (the waits that blocked) of the calling
// thread, or of the whole process.
long blockedWaits(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_nvcsw;
}

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The threads of this process.
int threadCount()
{
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Moves all n bytes with `io` (read or write); false when the socket ends.
template <class Io, class Byte> bool whole(Io io, int fd, Byte* p, std::size_t n)
{
    for (ssize_t done = 0; n > 0; p += done, n -= std::size_t(done))
        if ((done = io(fd, p, n)) <= 0)
            return false;
    return true;
}

bool sendAll(int fd, const void* data, std::size_t n)
{
    return whole(::write, fd, static_cast<const char*>(data), n);
}

bool receiveAll(int fd, void* data, std::size_t n)
{
    return whole(::read, fd, static_cast<char*>(data), n);
}

// The controller in a child process on the pty's far end; a socket carries
// the questions of this process and the answers.
class Controller
{
public:
    struct Settled
    {
        bool ok = false;
        double idle = 0;    // seconds the line waited for the editor, all exchanges so far
        double command = 0; // when the latest command came, on CLOCK_MONOTONIC
        SimController::Image received{};
    };

    Controller(fixtures::PtyPair& pty, SimController::Options options,
               const SimController::Image& image)
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            std::abort();
        // Forked while this process has one thread: the child owns a clean copy.
        if (threadCount() != 1)
            std::fprintf(stderr, "warning: forking with %d threads\n", threadCount());
        pid_ = ::fork();
        if (pid_ < 0)
            std::abort();
        if (pid_ == 0)
        {
            ::close(sv[0]);
            serve(pty, options, image, sv[1]);
            ::_exit(0);
        }
        ::close(sv[1]);
        fd_ = sv[0];
    }
    ~Controller()
    {
        ::close(fd_); // the child ends on the socket's end
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Waits until the controller has ended `transfers` exchanges.
    Settled settle(int32_t transfers) const
    {
        Settled s;
        int64_t idleNs = 0, commandNs = 0;
        uint8_t ok = 0;
        if (sendAll(fd_, &transfers, sizeof transfers) && receiveAll(fd_, &ok, sizeof ok) &&
            receiveAll(fd_, &idleNs, sizeof idleNs) &&
            receiveAll(fd_, &commandNs, sizeof commandNs) &&
            receiveAll(fd_, s.received.data(), s.received.size()))
        {
            s.ok = ok != 0;
            s.idle = double(idleNs) * 1e-9;
            s.command = double(commandNs) * 1e-9;
        }
        return s;
    }

private:
    static void serve(fixtures::PtyPair& pty, SimController::Options options,
                      const SimController::Image& image, int fd)
    {
        SimController sim(pty, options);
        sim.setImage(image);
        for (int32_t transfers = 0; receiveAll(fd, &transfers, sizeof transfers);)
        {
            const uint8_t ok = sim.waitFor([&] { return sim.transfersDone() >= transfers; },
                                           std::chrono::seconds(10))
                                   ? 1
                                   : 0;
            const int64_t idleNs = sim.editorIdle().count();
            const auto commands = sim.commandTimes();
            const int64_t commandNs =
                commands.empty()
                    ? 0
                    : std::chrono::nanoseconds(commands.back().time_since_epoch()).count();
            const SimController::Image received = sim.received();
            if (!sendAll(fd, &ok, sizeof ok) || !sendAll(fd, &idleNs, sizeof idleNs) ||
                !sendAll(fd, &commandNs, sizeof commandNs) ||
                !sendAll(fd, received.data(), received.size()))
                break;
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// The CPU seconds and the waits that blocked of the threads other than the
// calling one: the transfer thread's. On a virtual machine a wake-up costs
// far more CPU than a system call, and unlike the CPU time the count of
// waits is the same from run to run.
struct Usage
{
    double cpu = 0;
    long waits = 0;
};

Usage othersUsage()
{
    return {seconds(CLOCK_PROCESS_CPUTIME_ID) - seconds(CLOCK_THREAD_CPUTIME_ID),
            blockedWaits(RUSAGE_SELF) - blockedWaits(RUSAGE_THREAD)};
}

// The card functions on a thread of their own, as the transfer worker runs them.
bool protocolTransfer(const fixtures::PtyPair& pty, bool write, CardImage& card, CardImage& image)
{
    bool done = false;
    std::thread worker(
        [&]
        {
            IStandardNotifier notifier;
            INotificationEvent event(&notifier, "KT840TypeLogic::progressText");
            std::string status;
            uint32_t handle = 0;
            int ok = ser_pb_init(pty.slavePath().c_str(), &handle);
            if (ok)
            {
                ok = write ? ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status)
                           : ser_pb_rx_crd(handle, image.blocks(), &notifier, event, status);
                ser_pb_term(handle);
            }
            done = ok == 1;
        });
    worker.join();
    return done;
}

// KT840TypeLogic's own transfers, in a folder of their own, its steps run
// by this thread as by the window thread.
class ProgramPath
{
public:
    explicit ProgramPath(const fixtures::PtyPair& pty)
    {
        dir_.write("Kt840cfg.dll", "[Config]\ncom_port=" + pty.slavePath() + "\n");
        model_.enableNotification();
        ad_.enableNotification();
        model_.setAdCtrl(&ad_);
        model_.init();
        failed_.attach(model_, KT840TypeLogic::errorPopUpId);
    }

    // One card; `sent` gets what the card should be.
    bool transfer(bool write, CardImage& sent)
    {
        errors_ = 0;
        write ? model_.writeCard() : model_.readCard();
        queue_.pumpUntil([&] { return !model_.isTransferRunning(); });
        if (write)
            sent = model_.sealedImage();
        return errors_ == 0;
    }
    // The raw image of the last read.
    std::string tmpDat() const { return dir_.read("tmp.dat"); }

private:
    fixtures::TempDir dir_;
    fixtures::CurrentDir here_{dir_.path()};
    fixtures::PostQueue queue_;
    AdCtrl ad_;
    KT840TypeLogic model_{queue_.poster()};
    int errors_ = 0;
    IVBConnection failed_{[this] { ++errors_; }};
};

// The card the controller sends: sealed, so that the program decodes it.
CardImage sampleCard()
{
    CardImage card;
    for (std::size_t i = 0; i < card.size(); ++i)
        card.data()[i] = static_cast<unsigned char>(i * 7 + 1);
    card::storeImageCrc(card);
    return card;
}

// Paced like 9600 baud 8N1: a character at a time, in an 8-character FIFO's
// bursts, and in a USB adapter's packets of 15 characters every 16 ms.
// Unpaced: each frame in one write, in three pieces 1 ms apart, cut after
// its first 8 characters (1 ms apart) and byte by byte.
struct Line
{
    const char* name;
    SimController::Options options;
};
const Line kLines[] = {
    {"paced/1", {.paced = true}},
    {"paced/8", {.paced = true, .burst = 8}},
    {"usb/15", {.paced = true, .burst = 15, .tick = std::chrono::milliseconds(16)}},
    {"unpaced", {}},
    {"split", {.cuts = {100, 300}, .pause = std::chrono::milliseconds(1)}},
    {"cut8", {.cuts = {8}, .pause = std::chrono::milliseconds(1)}},
    {"bytes", {.bytewise = true}},
};

// Seconds a card: the median of the walls, set-ups and own times, and the
// worst own time; the means of the line's idle time waiting for the editor,
// the transfer thread's CPU and its waits that blocked.
struct Result
{
    bool ok = true;
    double wall = 0, setup = 0, own = 0, worst = 0, idle = 0, cpu = 0, waits = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Result run(bool program, const SimController::Options& options, bool write, int cards)
{
    fixtures::PtyPair pty;
    CardImage card = sampleCard();
    SimController::Image image{};
    std::copy(card.data(), card.data() + card.size(), image.begin());
    const Controller controller(pty, options, image);
    std::optional<ProgramPath> path;
    if (program)
        path.emplace(pty);

    Result r;
    std::vector<double> walls, setups, owns;
    double idle = 0;
    for (int i = 0; i < cards; ++i)
    {
        CardImage got, sent = card;
        const double t0 = seconds(CLOCK_MONOTONIC);
        const Usage u0 = othersUsage();
        const bool ok =
            program ? path->transfer(write, sent) : protocolTransfer(pty, write, card, got);
        const double wall = seconds(CLOCK_MONOTONIC) - t0;
        const Usage u = othersUsage();
        r.cpu += u.cpu - u0.cpu;
        r.waits += double(u.waits - u0.waits);
        // The controller has ended the exchange before the next card.
        const Controller::Settled s = controller.settle(i + 1);
        // The set-up lasts until this card's command: all of the card without one.
        const double setup = s.command >= t0 ? std::min(s.command - t0, wall) : wall;
        walls.push_back(wall);
        setups.push_back(setup);
        owns.push_back(wall - setup);
        r.idle += s.idle - idle;
        idle = s.idle;
        const std::string arrived =
            write     ? std::string(s.received.begin(), s.received.end())
            : program ? path->tmpDat()
                      : std::string(reinterpret_cast<const char*>(got.data()), got.size());
        r.ok = r.ok && ok && s.ok &&
               arrived == std::string(reinterpret_cast<const char*>(sent.data()), sent.size());
    }
    r.wall = median(walls);
    r.setup = median(setups);
    r.own = median(owns);
    r.worst = *std::max_element(owns.begin(), owns.end());
    r.idle /= cards;
    r.cpu /= cards;
    r.waits /= cards;
    return r;
}

const double kFloor = kWireBytes / kBytesPerSecond + kInitDrain;

void printHeading(int cards)
{
    std::fprintf(stderr,
                 "wire floor: %.0f bytes at %.0f B/s + %.3f s set-up = %.3f s a card; %d cards a "
                 "line; wall, set-up and own time of the median card, the worst card's own time; "
                 "a card: the line's idle time, the transfer thread's CPU and blocked waits\n",
                 kWireBytes, kBytesPerSecond, kInitDrain, kFloor, cards);
    std::fprintf(stderr, "%-22s %-6s %8s %8s %8s %8s %8s %8s %8s %7s\n", "line", "result", "wall s",
                 "set-up s", "own s", "worst s", "x floor", "idle ms", "cpu ms", "waits");
}

// One line of figures; false when a card failed.
bool report(const std::string& name, bool paced, const Result& r)
{
    char ratio[16] = "-", idle[16] = "-";
    if (paced)
    {
        std::snprintf(ratio, sizeof ratio, "%.4f", r.wall / kFloor);
        std::snprintf(idle, sizeof idle, "%.1f", 1000.0 * r.idle);
    }
    std::fprintf(stderr, "%-22s %-6s %8.3f %8.3f %8.3f %8.3f %8s %8s %8.2f %7.1f\n", name.c_str(),
                 r.ok ? "ok" : "FAILED", r.wall, r.setup, r.own, r.worst, ratio, idle,
                 1000.0 * r.cpu, r.waits);
    return r.ok;
}
} // namespace

int main(int argc, char** argv)
{
    const int cards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    // The figures go to standard error; the protocol's progress lines would drown them.
    std::fflush(stdout);
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    printHeading(cards);
    bool ok = true;
    for (bool program : {false, true})
        for (const Line& line : kLines)
            for (bool write : {false, true})
            {
                const std::string name = std::string(program ? "program " : "protocol ") +
                                         line.name + (write ? " write" : " read");
                if (name.find(only) == std::string::npos)
                    continue;
                const Result r = run(program, line.options, write, cards);
                ok = report(name, line.options.paced, r) && ok;
            }
    return ok ? 0 : 1;
}
