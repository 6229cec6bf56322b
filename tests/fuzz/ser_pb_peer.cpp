/*
 * Plays the controller at the far end of the line for a card transfer, in either direction. Sender
 * waits for the receiver's carriage return, then sends each block of the card image as a frame,
 * following a Plan: an optional noise trickle, an aimed wait, STX, the receiver's DLE, the frame's
 * pieces each after its own wait, and then the verdict. Its waits are reckoned on model_, a Reader
 * that begun() rebuilds at each block's start. follow() feeds that model the return times of the
 * line's writes, so begun() must run before wait() and piece() for each block. receiveCard takes
 * the other role: it answers frames and checks each one against the card.
 */
#include "fuzz/ser_pb_peer.hpp"

#include <cstring>
#include <poll.h>
#include <thread>

namespace serpb
{

using fixtures::SimController;

Sender::Sender(int fd, Line& line, const std::atomic<bool>& stop,
               const std::array<std::atomic<int64_t>, 8>& starts, pthread_t receiver,
               std::deque<Stop>& stops, unsigned seed)
    : fd_(fd), line_(line), stop_(stop), starts_(starts), receiver_(receiver), stops_(stops),
      rng_(seed)
{
}

void Sender::card(const SimController::Image& image, const std::vector<Plan>& plans,
                  std::size_t first)
{
    // The receiver's carriage return opens the card; without it nothing is sent.
    if (!awaitByte(fd_, stop_, '\r'))
        return;
    for (std::size_t k = first; k < 8 && !stop_; ++k)
    {
        // Block k is bytes 256k to 256k+255 of the image, framed with length 256, number k and
        // their CRC; a block that is refused or left unanswered ends the card.
        const unsigned char* data = image.data() + 256 * k;
        if (!block(plans[k],
                   SimController::frame(data, 256, 256, uint16_t(k), SimController::crc(data, 256)),
                   k))
            return;
    }
}

// Waits until the editor has begun block k; false after 10 s.
bool Sender::begun(std::size_t k)
{
    // starts_[k] stays 0 until the editor begins block k.
    const Time waited = Clock::now();
    while (starts_[k].load() == 0)
    {
        if (stop_ || Clock::now() - waited > std::chrono::seconds(10))
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    // The model restarts at that moment and is fed only the writes made from here on, and the
    // stops are cleared, so each block's empty reads are counted afresh.
    model_.emplace(at(starts_[k].load()));
    fed_ = line_.writes().size();
    stopped_ = 0;
    return true;
}

// One block; false once the receiver refused it or went quiet.
bool Sender::block(const Plan& plan, const std::string& frame, std::size_t k)
{
    if (!begun(k) || (plan.trickle.count() > 0 && !trickle(plan)))
        return false;
    const std::size_t pieces = plan.cuts.size() + 1;
    // The wait before STX passes pieces+1 as its count, so it is never the last one; only the
    // final piece's wait may spend all of the target that is left.
    wait(plan.beforeStx, plan.target, pieces + 1);
    line_.put(std::string(1, char(STX)), true);
    // The receiver must answer STX with DLE within 10 s.
    if (readByte(fd_, stop_, std::chrono::seconds(10), &line_) != DLE)
        return false;
    line_.answered();
    std::size_t from = 0;
    for (std::size_t i = 0; i < pieces && !stop_; ++i)
    {
        // Piece i runs from the previous cut to cuts[i], and the last piece runs to the frame's
        // end. For example, cuts {100, 300} on a 500-character frame give 0–100, 100–300 and
        // 300–500.
        const std::size_t to = i < plan.cuts.size() ? plan.cuts[i] : frame.size();
        wait(plan.gaps[i], plan.target, pieces - i);
        piece(plan, i, frame.substr(from, to - from));
        from = to;
    }
    // The verdict must be DLE, and it is given the receiver's whole bound plus 5 s to arrive.
    return readByte(fd_, stop_, kReceiveBound + std::chrono::seconds(5), &line_) == DLE;
}

// False when the receiver answered (its NAK) within `span`.
bool Sender::quietFor(milliseconds span)
{
    const Time next = Clock::now() + span;
    // Only readability is asked for, so any byte from the receiver ends the quiet early and counts
    // as its answer.
    pollfd p{fd_, POLLIN, 0};
    while (Clock::now() < next)
    {
        const auto left = std::chrono::duration_cast<milliseconds>(next - Clock::now());
        if (::poll(&p, 1, int(std::max<long>(0, left.count()))) > 0)
            return false;
    }
    return true;
}

// Noise before STX, until the reader has spent `trickleTo` empty reads
// (and `trickleOn` more where that ended the block; 15 s at most); false
// once the receiver refused.
bool Sender::trickle(const Plan& plan)
{
    static const unsigned char noise[] = {'0', '5', '?', 'p', ETX, DLE, NAK, 0x7F, 0xFF};
    const Time began = Clock::now();
    std::optional<Time> ended;
    for (;;)
    {
        follow();
        if (model_->ended() && !ended)
            ended = Clock::now();
        // The trickle is done once the model has ended the block or spent trickleTo empty reads.
        // Where the block ended, it also waits until trickleOn has passed since the end.
        if ((model_->ended() || model_->empty() >= plan.trickleTo) &&
            (!ended || Clock::now() - *ended >= plan.trickleOn))
            return true;
        if (stop_)
            return false;
        // Past 15 s the trickle gives up and the block goes on regardless.
        if (Clock::now() - began > std::chrono::seconds(15))
            return true;
        // The interval varies by rng_() % 21 - 10, that is from -10 to +10 ms around plan.trickle.
        if (!quietFor(plan.trickle + milliseconds(long(rng_() % 21) - 10)))
            return false;
        line_.put(std::string(1, char(noise[rng_() % sizeof noise])), true, true);
    }
}

// The reader's state on the times of what was sent so far.
void Sender::follow()
{
    const std::vector<Write>& w = line_.writes();
    // fed_ marks the first write not yet given to the model, so each write's return time is fed
    // exactly once.
    for (; fed_ < w.size(); ++fed_)
        model_->arrive(w[fed_].returned);
}

// Waits as `g` says. With a `target` of empty reads for the block, an
// aimed wait spends no more than is left of it, and the last of `left`
// waits all that is left.
void Sender::wait(const Gap& g, int target, std::size_t left)
{
    // A non-negative fixed pause takes precedence, and aimed waits need the model.
    if (g.fixed.count() >= 0)
    {
        std::this_thread::sleep_for(g.fixed);
        return;
    }
    follow();
    int reads = g.reads;
    if (target >= 0)
    {
        // Example: with target 21, 18 empty reads spent and g.reads 2, a middle wait aims at 2
        // reads and the last wait (left 1) aims at 3.
        const int rest = std::max(0, target - model_->empty());
        reads = left <= 1 ? rest : std::min(rest, reads);
    }
    line_.sleepUntil(model_->read() + aimed(reads, g));
}

void Sender::piece(const Plan& plan, std::size_t i, const std::string& chars)
{
    follow();
    std::vector<const StopAt*> due;
    bool paced = plan.paced[i];
    // Each stop fires at most once per block: bit n of stopped_ records it. A stop joins this
    // piece once the model has spent its reads, and any due stop forces the piece to be paced.
    for (std::size_t n = 0; n < plan.stops.size(); ++n)
        if (!(stopped_ & (1u << n)) && model_->empty() >= plan.stops[n].reads)
        {
            stopped_ |= 1u << n;
            due.push_back(&plan.stops[n]);
            paced = paced || plan.stops[n].paced;
        }
    // Each due stop whose character count has been reached is made, then nulled so that it does
    // not repeat.
    const auto stopsUpTo = [&](std::size_t written)
    {
        for (const StopAt*& s : due)
            if (s != nullptr && s->after <= written)
            {
                stopThread(receiver_, stops_, s->length);
                s = nullptr;
            }
    };
    if (paced)
        line_.paced(chars, plan.burst, stopsUpTo);
    else
        line_.put(chars, true);
    // Due stops whose count lies beyond what was written still fire at the piece's end.
    stopsUpTo(SIZE_MAX);
}

namespace
{
int nibbles(const std::string& s, std::size_t at, int count)
{
    // Packs the low four bits of count characters, first character most significant: "0100" gives
    // 0x100, which is 256.
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | (s[at + std::size_t(i)] & 0x0F);
    return v;
}

// Whether a frame carries block k of the card, whole.
bool good(const std::string& frame, const SimController::Image& card, int k)
{
    // The layout is four nibbles of length (256), four of number (k), then 256 data bytes of two
    // nibbles each from offset 8, ETX at 520, and four nibbles of CRC from 521. Both the CRC and
    // the bytes of the card's block k must match.
    unsigned char data[256];
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<unsigned char>(nibbles(frame, 8 + 2 * std::size_t(i), 2));
    return nibbles(frame, 0, 4) == 256 && nibbles(frame, 4, 4) == k && frame[520] == 0x03 &&
           uint16_t(nibbles(frame, 521, 4)) == SimController::crc(data, 256) &&
           std::memcmp(data, card.data() + 256 * k, 256) == 0;
}
} // namespace

int receiveCard(int fd, Line& line, const SimController::Image& card, int first,
                const std::atomic<bool>& stop)
{
    if (!awaitByte(fd, stop, '\r'))
        return 0;
    int accepted = 0;
    // For each block it waits for STX, answers DLE, collects kFrame characters with up to 3 s for
    // each, and answers DLE or NAK. A missing STX, a time-out or a refusal ends the card with the
    // count so far.
    for (int k = first; k < 8 && !stop; ++k)
    {
        if (!awaitByte(fd, stop, STX))
            return accepted;
        line.put(std::string(1, char(DLE)), false);
        std::string frame;
        while (frame.size() < kFrame)
        {
            const int c = readByte(fd, stop, milliseconds(3000));
            if (c < 0)
                return accepted;
            frame += char(c);
        }
        const bool ok = good(frame, card, k);
        line.put(std::string(1, char(ok ? DLE : NAK)), false);
        if (!ok)
            return accepted;
        ++accepted;
    }
    return accepted;
}

} // namespace serpb
