// Whole-card read and write over a pty against the simulated controller,
// paced like 9600 baud 8N1 (byte by byte, and in 8-byte bursts like a UART
// FIFO) and unpaced. Wall time against the wire floor and
// the process's CPU time. Run by hand: protocol_bench [runs]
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
#include <unistd.h>

namespace
{
// Bytes on the wire for a whole card: the command, then per block STX, DLE,
// 4 + 4 nibble characters of length and number, 512 of data, ETX, 4 of CRC
// and the answer.
constexpr double kWireBytes = 3 + 8 * (1 + 1 + 4 + 4 + 512 + 1 + 4 + 1);
constexpr double kBytesPerSecond = 960.0;
constexpr double kInitDrain = 0.120;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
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
    double wall = 0, cpu = 0, editorCpu = 0; // editor: the calling thread only
};

Result run(bool paced, int burst, bool write, int runs)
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
    IStandardNotifier notifier;
    INotificationEvent event(&notifier, "KT840TypeLogic::progressText");
    std::string status;

    Result r;
    for (int i = 0; i < runs; ++i)
    {
        CardImage image;
        const double w0 = wallSeconds(), c0 = cpuSeconds(), e0 = threadCpuSeconds();
        uint32_t handle = 0;
        int ok = ser_pb_init(pty.slavePath().c_str(), &handle);
        if (ok)
        {
            ok = write ? ser_pb_tx_crd(handle, card.blocks(), &notifier, event, status)
                       : ser_pb_rx_crd(handle, image.blocks(), &notifier, event, status);
            ser_pb_term(handle);
        }
        r.wall += wallSeconds() - w0;
        r.cpu += cpuSeconds() - c0;
        r.editorCpu += threadCpuSeconds() - e0;
        r.ok = r.ok && ok == 1 && (write || image == card);
        // Let the controller finish the exchange before the next run.
        sim.waitFor([&] { return sim.transfersDone() == i + 1; }, std::chrono::seconds(5));
    }
    r.wall /= runs;
    r.cpu /= runs;
    r.editorCpu /= runs;
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The protocol's progress lines would drown the figures.
    const int out = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);

    const double floor = kWireBytes / kBytesPerSecond + kInitDrain;
    std::fprintf(stderr, "wire floor: %.0f bytes at %.0f B/s + %.3f s drain = %.3f s\n", kWireBytes,
                 kBytesPerSecond, kInitDrain, floor);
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
            const Result r = run(line.paced, line.burst, write, runs);
            std::fprintf(stderr, "%-8s %-6s %s wall %.3f s", line.name, write ? "write" : "read",
                         r.ok ? "ok    " : "FAILED", r.wall);
            if (line.paced)
                std::fprintf(stderr, " (%+5.1f %% of floor)", 100.0 * (r.wall - floor) / floor);
            std::fprintf(stderr,
                         "  cpu: process %.3f s (%4.1f %%), editor thread %.3f s (%4.1f %%)\n",
                         r.cpu, 100.0 * r.cpu / r.wall, r.editorCpu, 100.0 * r.editorCpu / r.wall);
        }
    dup2(out, 1);
    return 0;
}
