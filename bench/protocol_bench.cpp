// Whole-card read and write over a pty against the simulated controller,
// which runs in a process of its own, paced like 9600 baud 8N1 (byte by
// byte, and in 8-byte bursts like a UART FIFO), and unpaced with each frame
// in one write, in three pieces 1 ms apart, cut after its first 8
// characters (1 ms apart) and byte by byte. Two paths:
//   protocol: the card functions on a thread, as the transfer worker calls them;
//   program:  KT840TypeLogic's readCard and writeCard, its progress texts
//             posted to the main thread, which pumps them as the window thread.
// Per card: wall time (the median card, and the worst), the port's fixed
// set-up (open and the drain of one read time-out) and the rest, the
// protocol's own time; for paced lines the wall's ratio to the wire floor
// and the time the line stood idle waiting for the editor; the CPU time of
// the editor's transfer thread, and its share and that of the whole process
// (the window thread included) of the protocol's own time, the set-up's
// CPU and wall time apart; the waits in which the transfer thread blocked.
// Run by `make bench`, or by hand: protocol_bench [cards [line]], where line
// picks the lines whose name holds it ("program paced/8 read"); exits 1 when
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
#include <functional>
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
        double idle = 0; // seconds the line waited for the editor, all exchanges so far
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
        int64_t idleNs = 0;
        uint8_t ok = 0;
        if (sendAll(fd_, &transfers, sizeof transfers) && receiveAll(fd_, &ok, sizeof ok) &&
            receiveAll(fd_, &idleNs, sizeof idleNs) &&
            receiveAll(fd_, s.received.data(), s.received.size()))
        {
            s.ok = ok != 0;
            s.idle = double(idleNs) * 1e-9;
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
            const SimController::Image received = sim.received();
            if (!sendAll(fd, &ok, sizeof ok) || !sendAll(fd, &idleNs, sizeof idleNs) ||
                !sendAll(fd, received.data(), received.size()))
                break;
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// Seconds a card; the CPU ones are of the editor's threads only. `waits`:
// the transfer thread's waits that blocked, a card. On a virtual machine a
// wake-up costs far more CPU than a system call, and unlike the CPU time
// their count is the same from run to run.
struct Result
{
    bool ok = true;
    double wall = 0, worst = 0, setup = 0, setupCpu = 0, idle = 0, thread = 0, process = 0;
    double waits = 0;
};

// The port's fixed set-up on this pty: ser_pb_init and ser_pb_term, the
// median of five; `cpu` gets its CPU seconds, their median.
double setupTime(const fixtures::PtyPair& pty, double& cpu)
{
    std::vector<double> times, cpus;
    for (int i = 0; i < 5; ++i)
    {
        const double t0 = seconds(CLOCK_MONOTONIC), c0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        uint32_t handle = 0;
        if (ser_pb_init(pty.slavePath().c_str(), &handle))
            ser_pb_term(handle);
        times.push_back(seconds(CLOCK_MONOTONIC) - t0);
        cpus.push_back(seconds(CLOCK_THREAD_CPUTIME_ID) - c0);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    cpu = cpus[cpus.size() / 2];
    return times[times.size() / 2];
}

// The card functions on a thread of their own, as the transfer worker runs
// them. `thread` gets that thread's CPU seconds, `waits` its waits that blocked.
bool protocolTransfer(const fixtures::PtyPair& pty, bool write, CardImage& card, CardImage& image,
                      double& thread, long& waits)
{
    bool done = false;
    std::thread worker(
        [&]
        {
            const double t0 = seconds(CLOCK_THREAD_CPUTIME_ID);
            const long w0 = blockedWaits(RUSAGE_THREAD);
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
            thread = seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
            waits = blockedWaits(RUSAGE_THREAD) - w0;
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

    // One card. The transfer thread's CPU and waits are the process's less
    // this thread's: the only other thread. `sent` gets what the card should be.
    bool transfer(bool write, CardImage& sent, double& thread, long& waits)
    {
        errors_ = 0;
        const double process0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double main0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const long processWaits0 = blockedWaits(RUSAGE_SELF);
        const long mainWaits0 = blockedWaits(RUSAGE_THREAD);
        write ? model_.writeCard() : model_.readCard();
        queue_.pumpUntil([&] { return !model_.isTransferRunning(); });
        thread = (seconds(CLOCK_PROCESS_CPUTIME_ID) - process0) -
                 (seconds(CLOCK_THREAD_CPUTIME_ID) - main0);
        waits = (blockedWaits(RUSAGE_SELF) - processWaits0) -
                (blockedWaits(RUSAGE_THREAD) - mainWaits0);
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

// How the controller writes its frames.
enum class Pieces
{
    Whole,
    Three,      // three pieces 1 ms apart
    AfterEight, // cut after the first 8 characters, 1 ms apart
    Bytes       // byte by byte
};

Result run(bool program, bool paced, int burst, Pieces pieces, bool write, int cards)
{
    fixtures::PtyPair pty;
    SimController::Options options;
    options.paced = paced;
    options.burst = burst;
    options.pause = std::chrono::milliseconds(1);
    if (pieces == Pieces::Three)
        options.cuts = {100, 300};
    else if (pieces == Pieces::AfterEight)
        options.cuts = {8};
    else if (pieces == Pieces::Bytes)
    {
        options.bytewise = true;
        options.pause = {};
    }
    CardImage card = sampleCard();
    SimController::Image image{};
    std::copy(card.data(), card.data() + card.size(), image.begin());
    const Controller controller(pty, options, image);
    std::optional<ProgramPath> path;
    if (program)
        path.emplace(pty);

    Result r;
    r.setup = setupTime(pty, r.setupCpu);
    std::vector<double> walls;
    double idle = 0;
    for (int i = 0; i < cards; ++i)
    {
        CardImage got, sent = card;
        double thread = 0;
        long waits = 0;
        const double wall0 = seconds(CLOCK_MONOTONIC), process0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const bool ok = program ? path->transfer(write, sent, thread, waits)
                                : protocolTransfer(pty, write, card, got, thread, waits);
        walls.push_back(seconds(CLOCK_MONOTONIC) - wall0);
        r.process += seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        r.thread += thread;
        r.waits += double(waits);
        // The controller has ended the exchange before the next card.
        const Controller::Settled s = controller.settle(i + 1);
        r.idle += s.idle - idle;
        idle = s.idle;
        const std::string arrived =
            write     ? std::string(s.received.begin(), s.received.end())
            : program ? path->tmpDat()
                      : std::string(reinterpret_cast<const char*>(got.data()), got.size());
        r.ok = r.ok && ok && s.ok &&
               arrived == std::string(reinterpret_cast<const char*>(sent.data()), sent.size());
    }
    std::sort(walls.begin(), walls.end());
    r.wall = walls[walls.size() / 2]; // the median card
    r.worst = walls.back();
    r.idle /= cards;
    r.thread /= cards;
    r.waits /= cards;
    r.process /= cards;
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    const int cards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    // The protocol's progress lines would drown the figures.
    std::fflush(stdout);
    const int out = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);

    const double floor = kWireBytes / kBytesPerSecond + kInitDrain;
    std::fprintf(stderr,
                 "wire floor: %.0f bytes at %.0f B/s + %.3f s set-up = %.3f s a card; "
                 "%d cards a line, figures a card (wall: the median); the controller in a process "
                 "of its own, "
                 "CPU of the editor's threads\n",
                 kWireBytes, kBytesPerSecond, kInitDrain, floor, cards);
    std::fprintf(stderr, "%-8s %-8s %-5s %-6s %8s %8s %8s %8s %8s %9s %21s %9s %7s\n", "path",
                 "line", "dir", "result", "wall s", "worst s", "set-up s", "own s", "x floor",
                 "idle ms", "transfer thread cpu", "process", "waits");
    struct Line
    {
        const char* name;
        bool paced;
        int burst;
        Pieces pieces;
    };
    bool failed = false;
    for (bool program : {false, true})
        for (const Line& line :
             {Line{"paced/1", true, 1, Pieces::Whole}, Line{"paced/8", true, 8, Pieces::Whole},
              Line{"unpaced", false, 1, Pieces::Whole}, Line{"split", false, 1, Pieces::Three},
              Line{"cut8", false, 1, Pieces::AfterEight}, Line{"bytes", false, 1, Pieces::Bytes}})
            for (bool write : {false, true})
            {
                const char* path = program ? "program" : "protocol";
                const std::string name =
                    std::string(path) + " " + line.name + (write ? " write" : " read");
                if (name.find(only) == std::string::npos)
                    continue;
                const Result r = run(program, line.paced, line.burst, line.pieces, write, cards);
                failed = failed || !r.ok;
                char ratio[16] = "-", idle[16] = "-";
                if (line.paced)
                {
                    std::snprintf(ratio, sizeof ratio, "%.4f", r.wall / floor);
                    std::snprintf(idle, sizeof idle, "%.1f", 1000.0 * r.idle);
                }
                // Shares of the protocol's own time, the set-up apart.
                const double own = std::max(r.wall - r.setup, 1e-6);
                std::fprintf(stderr,
                             "%-8s %-8s %-5s %-6s %8.3f %8.3f %8.3f %8.3f %8s %9s %9.4f s %6.3f %% "
                             "%6.3f %% %7.1f\n",
                             path, line.name, write ? "write" : "read", r.ok ? "ok" : "FAILED",
                             r.wall, r.worst, r.setup, r.wall - r.setup, ratio, idle, r.thread,
                             100.0 * std::max(r.thread - r.setupCpu, 0.0) / own,
                             100.0 * std::max(r.process - r.setupCpu, 0.0) / own, r.waits);
            }
    std::fflush(stdout);
    dup2(out, 1);
    return failed ? 1 : 0;
}
