// Whole-card read and write through the real serial layer over a pty against
// the simulated controller, paced like 9600 baud 8N1 (byte by byte, and in
// 8-byte bursts like a UART FIFO) and unpaced. Per card: wall time and its
// ratio to the wire floor, the time the line stood idle waiting for the
// editor, and the CPU time of the transfer thread and of the process.
// Run by `make bench`, or by hand: protocol_bench [cards [line]], where line
// picks the lines whose name holds it ("paced/8 read").
#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"

#include <model/CardImage.hpp>
#include <model/ser_pb.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Bytes on the wire for a whole card: the command, then per block STX, DLE,
// 4 + 4 nibble characters of length and number, 512 of data, ETX, 4 of CRC
// and the answer.
constexpr double kWireBytes = 3 + 8 * (1 + 1 + 4 + 4 + 512 + 1 + 4 + 1);
constexpr double kBytesPerSecond = 960.0;
// The port set-up reads until the line has been quiet for one read time-out.
constexpr double kInitDrain = 0.120;

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Result
{
    bool ok = true;
    double wall = 0, idle = 0, thread = 0, process = 0; // seconds a card
};

// One card on a thread of its own, as the editor's transfer worker runs it.
struct Card
{
    bool ok = false;
    double thread = 0; // CPU seconds of that thread
};

Card transfer(const fixtures::PtyPair& pty, bool write, CardImage& card, CardImage& image)
{
    Card c;
    std::thread worker(
        [&]
        {
            const double t0 = seconds(CLOCK_THREAD_CPUTIME_ID);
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
            c.ok = ok == 1;
            c.thread = seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        });
    worker.join();
    return c;
}

Result run(bool paced, int burst, bool write, int cards)
{
    fixtures::PtyPair pty;
    fixtures::SimController::Options options;
    options.paced = paced;
    options.burst = burst;
    fixtures::SimController sim(pty, options);
    CardImage card;
    for (std::size_t i = 0; i < card.size(); ++i)
        card.data()[i] = static_cast<unsigned char>(i * 7 + 1);
    sim.setImage(card.data());

    Result r;
    for (int i = 0; i < cards; ++i)
    {
        CardImage image;
        const double w0 = wallSeconds(), p0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto idle0 = sim.editorIdle();
        const Card c = transfer(pty, write, card, image);
        r.wall += wallSeconds() - w0;
        r.process += seconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        r.thread += c.thread;
        // Let the controller finish the exchange before the next card.
        sim.waitFor([&] { return sim.transfersDone() == i + 1; }, std::chrono::seconds(5));
        r.idle += std::chrono::duration<double>(sim.editorIdle() - idle0).count();
        r.ok = r.ok && c.ok && (write ? CardImage(sim.received().data()) == card : image == card);
    }
    r.wall /= cards;
    r.idle /= cards;
    r.thread /= cards;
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
                 "%d cards a line, figures a card\n",
                 kWireBytes, kBytesPerSecond, kInitDrain, floor, cards);
    std::fprintf(stderr, "%-8s %-5s %-6s %8s %8s %10s %21s %9s\n", "line", "dir", "result",
                 "wall s", "x floor", "idle ms", "transfer thread cpu", "process");
    struct Line
    {
        const char* name;
        bool paced;
        int burst;
    };
    for (const Line& line :
         {Line{"paced/1", true, 1}, Line{"paced/8", true, 8}, Line{"unpaced", false, 1}})
        for (bool write : {false, true})
        {
            const std::string name = std::string(line.name) + (write ? " write" : " read");
            if (name.find(only) == std::string::npos)
                continue;
            const Result r = run(line.paced, line.burst, write, cards);
            char ratio[16] = "-", idle[16] = "-";
            if (line.paced)
            {
                std::snprintf(ratio, sizeof ratio, "%.4f", r.wall / floor);
                std::snprintf(idle, sizeof idle, "%.1f", 1000.0 * r.idle);
            }
            std::fprintf(stderr, "%-8s %-5s %-6s %8.3f %8s %10s %9.4f s %6.3f %% %6.3f %%\n",
                         line.name, write ? "write" : "read", r.ok ? "ok" : "FAILED", r.wall, ratio,
                         idle, r.thread, 100.0 * r.thread / r.wall, 100.0 * r.process / r.wall);
        }
    std::fflush(stdout);
    dup2(out, 1);
    return 0;
}
