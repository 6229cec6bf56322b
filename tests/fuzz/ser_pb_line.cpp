/*
 * Sends the peer's bytes through a pseudo-terminal and reads the editor's bytes back. Each
 * outgoing byte first passes `mutate`, which applies the mutations by the byte's index in the
 * peer's whole stream. `write` records every write with its times: when it began and returned, the
 * kernel's handover time, and the receiving thread's core times. `paced` spaces bursts at the
 * wire's character rate from when the line is next free. Sleeps and empty polls report how late
 * they ended to `woke`, and `lateWakes` turns those into an allowance.
 */
#include "fuzz/ser_pb_line.hpp"

#include <algorithm>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace serpb
{

Line::Line(int fd, std::vector<Mutation> mutations, std::size_t index, const CoreClock* receiver,
           Handover* handover)
    : fd_(fd), mutations_(std::move(mutations)), receiver_(receiver), handover_(handover),
      index_(index)
{
}

void Line::put(const std::string& bytes, bool ask, bool noise)
{
    write(noise ? bytes : mutate(bytes), ask);
}

void Line::paced(const std::string& bytes, std::size_t burst,
                 const std::function<void(std::size_t)>& after)
{
    // Mutation runs once over the whole frame before it is cut into bursts, so the indices of the
    // peer's stream advance exactly as in `put`.
    const std::string out = mutate(bytes);
    const std::size_t step = std::max<std::size_t>(1, burst);
    // If the line has been idle, pacing restarts from now; without this, a schedule left in the
    // past would send bursts back to back with no sleep.
    free_ = std::max(free_, Clock::now());
    for (std::size_t i = 0; i < out.size(); i += step)
    {
        // For example, 40 bytes in bursts of 16 go as 16, 16 and 8; `free_` moves on by that many
        // character times each, and `after` gets 16, 32 and 40.
        const std::size_t n = std::min(step, out.size() - i);
        free_ += static_cast<long>(n) * kCharTime;
        sleepUntil(free_);
        write(out.substr(i, n), true, true);
        after(i + n);
    }
}

void Line::sleepUntil(Time t)
{
    // Only a sleep that really had to wait gives a lateness sample; a time already past adds no
    // wake.
    const bool ahead = t > Clock::now();
    std::this_thread::sleep_until(t);
    if (ahead)
        woke(Clock::now() - t);
}

void Line::woke(nanoseconds by)
{
    lateSum_ += by;
    lateMost_ = std::max(lateMost_, by);
    ++wakes_;
}

nanoseconds Line::lateWakes(int n) const
{
    // For example, 4 wakes totalling 8 ms with a worst of 5 ms give, for n = 3, 3 × 2 ms + 5 ms =
    // 11 ms.
    return wakes_ == 0 ? nanoseconds(0) : n * (lateSum_ / wakes_) + lateMost_;
}

void Line::answered()
{
    if (!writes_.empty())
        writes_.back().answered = Clock::now();
}

std::string Line::mutate(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
    {
        const std::size_t at = index_++;
        const unsigned char sent = c;
        bool keep = true;
        for (const Mutation& m : mutations_)
        {
            // A mutation applies at its own index; a silence also applies at every later index.
            // Several mutations of one byte apply in list order.
            if (m.at != at && !(m.kind == Mutation::silence && at >= m.at))
                continue;
            switch (m.kind)
            {
            case Mutation::change:
                c = m.value; // a later change of the same byte may undo it
                break;
            case Mutation::drop:
            case Mutation::silence:
                keep = false;
                changed_ = true;
                break;
            case Mutation::add:
                out += char(m.value);
                changed_ = true;
                break;
            case Mutation::twice:
                out += char(c);
                changed_ = true;
                break;
            }
        }
        changed_ = changed_ || c != sent;
        if (keep)
            out += char(c);
    }
    return out;
}

void Line::write(const std::string& out, bool ask, bool paced)
{
    if (out.empty())
        return;
    Write w;
    // `first` is taken before the bytes are appended, so [first, first + count) indexes `bytes_`
    // afterwards.
    w.first = bytes_.size();
    w.count = out.size();
    w.paced = paced;
    w.began = Clock::now();
    for (std::size_t done = 0; done < out.size();)
    {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
    w.returned = Clock::now();
    // The handover is asked only after the write has returned, and `sampled` follows the
    // receiver's reading, which bounds when that reading was taken.
    if (ask && handover_ != nullptr)
        w.handover = handover_->ask();
    w.receiver = receiver_ != nullptr ? receiver_->now() : CoreTimes{};
    w.sampled = Clock::now();
    bytes_.insert(bytes_.end(), out.begin(), out.end());
    writes_.push_back(w);
}

int readByte(int fd, const std::atomic<bool>& stop, nanoseconds within, Line* timed)
{
    const auto deadline = Clock::now() + within;
    while (!stop && Clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        const Time polled = Clock::now();
        const int r = ::poll(&p, 1, 20);
        if (r == 0 && timed != nullptr)
            timed->woke(
                std::max<nanoseconds>(nanoseconds(0), Clock::now() - polled - milliseconds(20)));
        if (r <= 0 || !(p.revents & POLLIN))
            continue;
        unsigned char c = 0;
        // A failed read after POLLIN ends the wait with -1 rather than polling again.
        if (::read(fd, &c, 1) == 1)
            return c;
        return -1;
    }
    return -1;
}

bool awaitByte(int fd, const std::atomic<bool>& stop, unsigned char want)
{
    // Each byte gets a fresh 6000 ms, so any byte other than `want` restarts the wait.
    for (int c; (c = readByte(fd, stop, milliseconds(6000))) >= 0;)
        if (c == want)
            return true;
    return false;
}

} // namespace serpb
