/*
 * Acts as the hostile controller: plan draws a random delivery for each block, Sender sends the
 * card when the editor reads one, and receiveCard takes the editor's blocks when it writes. For
 * each block the Sender waits until `begun` marks it, sends STX, expects DLE, sends the frame's
 * pieces after their gaps and expects DLE as acceptance. Stops freeze the receiving thread with a
 * real-time signal whose handler sleeps; handleStops must install that handler before any stop is
 * sent, or the signal's default action would end the process.
 */
#include "fuzz/ser_pb_card_peer.hpp"

#include <model/BlockReceiver.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <time.h>

namespace serpb
{

using fixtures::SimController;

namespace
{
std::size_t pick(std::mt19937& rng, std::size_t n)
{
    // `n` must be nonzero.
    return std::size_t(rng() % n);
}

int stopSignal()
{
    return SIGRTMIN + 1;
}

// Sleeps as long as the signal says, on the thread it stops.
void onStop(int, siginfo_t* info, void*)
{
    const int saved = errno;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    // si_value carries the length in milliseconds; the nanoseconds overflow into seconds. Example:
    // tv_nsec 900,000,000 plus 150 ms gives 1,050,000,000, so one second more and 50,000,000.
    const long ns = until.tv_nsec + long(info->si_value.sival_int) * 1'000'000;
    until.tv_sec += ns / 1'000'000'000;
    until.tv_nsec = ns % 1'000'000'000;
    // An absolute deadline, so a sleep interrupted by another signal resumes toward the same end
    // instead of restarting; errno is saved because the interrupted code may be about to read it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    errno = saved;
}

void stopThread(pthread_t thread, milliseconds length)
{
    sigval v{};
    v.sival_int = int(length.count());
    // Queued rather than raised plainly so the length reaches the handler; only that thread is
    // signalled.
    pthread_sigqueue(thread, stopSignal(), v);
}
} // namespace

// Up to five pieces cut anywhere, pauses of no empty read (up to 60 ms),
// sometimes of one (200 to 300 ms) or two (420 to 500 ms), or about a read
// time-out; noise before STX in some, stops in some.
Plan plan(std::mt19937& rng)
{
    static const unsigned char noise[] = {'0', '5', '?', 'p', ETX, DLE, NAK, 0x7F, 0xFF};
    Plan p;
    if (pick(rng, 4) == 0)
    {
        // A quarter of the plans wait up to 300 ms before STX; a third of those also send 1 to 8
        // noise characters, which pass unmutated.
        p.beforeStx = milliseconds(pick(rng, 301));
        for (std::size_t n = pick(rng, 3) == 0 ? 1 + pick(rng, 8) : 0; n > 0; --n)
            p.noise += char(noise[pick(rng, sizeof noise)]);
    }
    const std::size_t count = 1 + pick(rng, 5);
    // count pieces need count − 1 distinct cuts, each from 1 to kFrame − 1, so once sorted no
    // piece is empty.
    while (p.cuts.size() + 1 < count)
    {
        const std::size_t c = 1 + pick(rng, kFrame - 1);
        if (std::find(p.cuts.begin(), p.cuts.end(), c) == p.cuts.end())
            p.cuts.push_back(c);
    }
    std::sort(p.cuts.begin(), p.cuts.end());
    // The first gap, up to 20 ms, follows DLE; each later piece gets 11 in 16 up to 60 ms, 2 in 16
    // from 200 to 300 ms, 1 in 16 from 420 to 500 ms and 2 in 16 from 100 to 140 ms.
    p.gaps.push_back(milliseconds(pick(rng, 21)));
    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        const std::size_t kind = pick(rng, 16);
        p.gaps.push_back(milliseconds(kind < 11   ? pick(rng, 61)
                                      : kind < 13 ? 200 + pick(rng, 101)
                                      : kind < 14 ? 420 + pick(rng, 81)
                                                  : 100 + pick(rng, 41)));
    }
    p.paced = pick(rng, 2) == 0;
    p.burst = 1 + pick(rng, 16);
    if (pick(rng, 4) == 0)
        for (std::size_t n = 1 + pick(rng, 2); n > 0; --n)
            p.stops.push_back({pick(rng, 64), milliseconds(120 + pick(rng, 181))});
    return p;
}

void handleStops()
{
    struct sigaction stopping
    {
    };
    stopping.sa_sigaction = onStop;
    // SA_RESTART lets interrupted calls that honour it resume in the stopped thread, so a stop
    // shows mainly as a delay.
    stopping.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&stopping.sa_mask);
    sigaction(stopSignal(), &stopping, nullptr);
}

Sender::Sender(int fd, Line& line, const std::atomic<bool>& stop,
               const std::array<std::atomic<bool>, 8>& begun, pthread_t receiver)
    : fd_(fd), line_(line), stop_(stop), begun_(begun), receiver_(receiver)
{
}

void Sender::card(const SimController::Image& image, const std::vector<Plan>& plans)
{
    // The editor's command ends with a carriage return; nothing is sent until it is seen.
    if (!awaitByte(fd_, stop_, '\r'))
        return;
    for (std::size_t k = 0; k < 8 && !stop_; ++k)
    {
        // Block k's frame: length 256, number k and the CRC of its 256 bytes of the image.
        const unsigned char* data = image.data() + 256 * k;
        if (!block(plans[k],
                   SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)),
                   k))
            return;
    }
}

// One block, once the editor has begun it; false once the receiver refused
// it or went quiet.
bool Sender::block(const Plan& plan, const std::string& frame, std::size_t k)
{
    const Time waited = Clock::now();
    // Waits for the editor to mark block k begun, giving up after 10 s or on `stop`.
    while (!begun_[k])
    {
        if (stop_ || Clock::now() - waited > std::chrono::seconds(10))
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(plan.beforeStx);
    if (!plan.noise.empty())
        line_.put(plan.noise, true);
    line_.put(std::string(1, char(STX)));
    // The editor answers STX with DLE; anything else, or 10 s of silence, ends the card.
    if (readByte(fd_, stop_, std::chrono::seconds(10)) != DLE)
        return false;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= plan.cuts.size() && !stop_; ++i)
    {
        // The last piece runs from the last cut to the end of the frame.
        const std::size_t to = i < plan.cuts.size() ? plan.cuts[i] : frame.size();
        std::this_thread::sleep_for(plan.gaps[i]);
        piece(plan, i == plan.cuts.size(), frame.substr(from, to - from));
        from = to;
    }
    // Acceptance is a DLE within the receiver's worst case for 256 bytes plus 5 s; a NAK or
    // silence ends the card.
    return readByte(fd_, stop_, BlockReceiver::worstCase(256) + std::chrono::seconds(5)) == DLE;
}

// The stops go into the last piece, at the wire's pace.
void Sender::piece(const Plan& plan, bool last, const std::string& chars)
{
    // Only the last piece carries stops; whenever there are any the piece is paced, so stops can
    // fire between bursts.
    std::vector<const StopAt*> due;
    if (last)
        for (const StopAt& s : plan.stops)
            due.push_back(&s);
    const auto stopsUpTo = [&](std::size_t written)
    {
        for (const StopAt*& s : due)
            if (s != nullptr && s->after <= written)
            {
                stopThread(receiver_, s->length);
                // Cleared so each stop is sent once; the final call with SIZE_MAX fires any whose
                // position lies beyond the characters written.
                s = nullptr;
            }
    };
    if (plan.paced || !due.empty())
        line_.paced(chars, plan.burst, stopsUpTo);
    else
        line_.put(chars);
    stopsUpTo(SIZE_MAX);
}

namespace
{
int nibbles(const std::string& s, std::size_t at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | (s[at + std::size_t(i)] & 0x0F);
    return v;
}

// Whether a frame carries block k of the card, whole.
bool good(const std::string& frame, const SimController::Image& card, int k)
{
    unsigned char data[256];
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<unsigned char>(nibbles(frame, 8 + 2 * std::size_t(i), 2));
    return nibbles(frame, 0, 4) == 256 && nibbles(frame, 4, 4) == k && frame[520] == 0x03 &&
           uint16_t(nibbles(frame, 521, 4)) == SimController::crc(data, 256) &&
           std::memcmp(data, card.data() + 256 * k, 256) == 0;
}
} // namespace

int receiveCard(int fd, Line& line, const SimController::Image& card, const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return 0;
    int accepted = 0;
    for (int k = 0; k < 8 && !stop; ++k)
    {
        if (!awaitByte(fd, stop, STX))
            return accepted;
        // Answers STX with DLE, then takes exactly kFrame characters, each within 3 s.
        line.put(std::string(1, char(DLE)));
        std::string frame;
        while (frame.size() < kFrame)
        {
            const int c = readByte(fd, stop, milliseconds(3000));
            if (c < 0)
                return accepted;
            frame += char(c);
        }
        const bool ok = good(frame, card, k);
        // DLE accepts and NAK refuses; after a refusal the rest of the card is not taken, so the
        // count covers only the blocks before it.
        line.put(std::string(1, char(ok ? DLE : NAK)));
        if (!ok)
            return accepted;
        ++accepted;
    }
    return accepted;
}

} // namespace serpb
