/*
 * Sends the controller's bytes down the pseudo-terminal's master side, passing frame bytes through
 * the mutations by their running position and keeping a copy of all that went out; also reads the
 * editor's bytes against deadlines. put and paced share index_, so frames sent either way number
 * their bytes continuously, while noise is left uncounted. paced spaces its bursts by the
 * character time from free_, which carries over between calls.
 */
#include "fuzz/ser_pb_card_line.hpp"

#include <algorithm>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace serpb
{

Line::Line(int fd, std::vector<Mutation> mutations) : fd_(fd), mutations_(std::move(mutations)) {}

void Line::put(const std::string& bytes, bool noise)
{
    if (noise)
    {
        write(bytes);
        return;
    }
    // Mutated by their position among frame bytes; index_ advances by the unmutated length, so a
    // drop or add does not shift the positions of later bytes.
    write(mutated(bytes, index_, mutations_, changed_));
    index_ += bytes.size();
}

void Line::paced(const std::string& bytes, std::size_t burst,
                 const std::function<void(std::size_t)>& after)
{
    const std::string out = mutated(bytes, index_, mutations_, changed_);
    index_ += bytes.size();
    const std::size_t step = std::max<std::size_t>(1, burst);
    // A line idle since its last burst starts from now; a busy one continues after the last
    // burst's characters. Example: a burst of 4 is due 4 × kCharTime, about 4.2 ms, after the
    // previous one.
    free_ = std::max(free_, Clock::now());
    for (std::size_t i = 0; i < out.size(); i += step)
    {
        const std::size_t n = std::min(step, out.size() - i);
        free_ += static_cast<long>(n) * kCharTime;
        std::this_thread::sleep_until(free_);
        write(out.substr(i, n));
        // `after` gets the count of mutated characters written, which can differ from the original
        // count where mutations drop or add bytes.
        after(i + n);
    }
}

void Line::write(const std::string& out)
{
    for (std::size_t done = 0; done < out.size();)
    {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        // On an error or a zero write the rest is dropped, so bytes_ keeps only what actually went
        // out.
        if (n <= 0)
            return;
        bytes_.append(out, done, std::size_t(n));
        done += std::size_t(n);
    }
}

int readByte(int fd, const std::atomic<bool>& stop, nanoseconds within)
{
    const auto deadline = Clock::now() + within;
    while (!stop && Clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        // Polls in 20 ms slices so `stop` is noticed within about that, and the deadline overruns
        // by at most one slice.
        const int r = ::poll(&p, 1, 20);
        if (r <= 0 || !(p.revents & POLLIN))
            continue;
        unsigned char c = 0;
        if (::read(fd, &c, 1) == 1)
            return c;
        // A readable descriptor that yields no byte (end of file or an error) ends the wait at
        // once.
        return -1;
    }
    return -1;
}

bool awaitByte(int fd, const std::atomic<bool>& stop, unsigned char want)
{
    // Each byte restarts the 6 s wait, so a steady stream of other bytes keeps it waiting until
    // `stop`.
    for (int c; (c = readByte(fd, stop, milliseconds(6000))) >= 0;)
        if (c == want)
            return true;
    return false;
}

} // namespace serpb
