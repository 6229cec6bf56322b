#include "fuzz/ser_pb_script.hpp"

#include "fixtures/PollReader.hpp"
#include "fuzz/ser_pb_plan.hpp"

#include <algorithm>
#include <optional>

namespace serpb
{

namespace
{
using fixtures::LineScript;
using fixtures::VirtualLine;
using Reader = fixtures::PollReader;
using Duration = LineScript::Duration;

std::size_t pick(std::mt19937& rng, std::size_t n)
{
    return n == 0 ? 0 : std::size_t(rng() % n);
}

// An offset from an edge: none, a nanosecond, microseconds, milliseconds,
// tens or hundreds of them, either way.
Duration near(std::mt19937& rng)
{
    const long sign = pick(rng, 2) == 0 ? 1 : -1;
    switch (pick(rng, 6))
    {
    case 0:
        return Duration(0);
    case 1:
        return sign * Duration(1);
    case 2:
        return sign * microseconds(1 + long(pick(rng, 50)));
    case 3:
        return sign * milliseconds(1 + long(pick(rng, 5)));
    case 4:
        return sign * milliseconds(10 + long(pick(rng, 51)));
    default:
        return sign * milliseconds(100 + long(pick(rng, 201)));
    }
}

Duration length(std::mt19937& rng)
{
    switch (pick(rng, 3))
    {
    case 0:
        return Duration(1 + long(pick(rng, 100'000))); // a late wake-up
    case 1:
        return microseconds(1000 + long(pick(rng, 19'001)));
    default:
        return milliseconds(100 + long(pick(rng, 301))); // a stop
    }
}

// Lays a plan out on virtual time: the far end's arrivals, before the
// reader's DLE (from the block's start) and after it (from the DLE), aimed
// at that reader's polls as it sees them (where the hold-ups let it).
class Layout
{
public:
    Layout(std::mt19937& rng, bool heldUp) : rng_(rng), heldUp_(heldUp), model_(origin())
    {
        timing();
    }

    Block lay(const Frame& f, const Plan& p);

private:
    static Reader::Time origin() { return VirtualLine::start(); }
    // A line of the hold-ups alone: when the receiving thread sees a time.
    void timing()
    {
        LineScript s;
        s.holds = script_.holds;
        line_.emplace(s);
    }
    // From after the block's start: the receiver runs then, it does not
    // wake up.
    void hold(Duration from, Duration length)
    {
        script_.holds.push_back({std::max(Duration(1), from), from + length});
        timing();
    }
    void put(Duration at, const std::string& bytes);
    void trickle(const Plan& p);
    void wait(const Gap& g, int target, std::size_t left);
    void piece(const Plan& p, std::size_t i, const std::string& chars);
    Duration edge() { return edges_[pick(rng_, edges_.size())]; }
    void atEdges();

    std::mt19937& rng_;
    const bool heldUp_;
    LineScript script_;
    std::optional<VirtualLine> line_;
    Reader model_;
    std::optional<Duration> dle_; // when the reader answered STX
    Duration now_{}, free_{};     // the far end's time; when the line is free
    std::vector<Duration> edges_; // arrivals, the ends of the reads they began
    unsigned held_ = 0;           // the plan's hold-ups made
};

void Layout::put(Duration at, const std::string& bytes)
{
    if (bytes.empty())
        return;
    if (dle_)
        script_.answer.push_back({at - *dle_, bytes});
    else
        script_.sent.push_back({at, bytes});
    edges_.push_back(at);
    if (!model_.ended() && model_.arrive(origin() + line_->woken(at)))
        edges_.push_back(model_.readEnd(0) - origin());
}

// Noise until the reader has spent `trickleTo` empty reads (and
// `trickleOn` more where that ended the block; 15 s at most).
void Layout::trickle(const Plan& p)
{
    for (;;)
    {
        const bool ended = model_.ended();
        if ((ended || model_.empty() >= p.trickleTo) &&
            (!ended || now_ - (model_.end() - origin()) >= p.trickleOn))
            return;
        if (now_ > std::chrono::seconds(15))
            return;
        now_ += p.trickle + milliseconds(long(pick(rng_, 21)) - 10);
        put(now_, noise(rng_, 1));
    }
}

// Waits as `g` says. With a `target` of empty reads for the block, an
// aimed wait spends no more than is left of it, and the last of `left`
// waits all that is left.
void Layout::wait(const Gap& g, int target, std::size_t left)
{
    if (g.fixed.count() >= 0)
    {
        now_ += g.fixed;
        return;
    }
    int reads = g.reads;
    if (target >= 0)
    {
        const int rest = std::max(0, target - model_.empty());
        reads = left <= 1 ? rest : std::min(rest, reads);
    }
    now_ = std::max(now_, model_.read() - origin() + aimed(reads, g));
}

void Layout::piece(const Plan& p, std::size_t i, const std::string& chars)
{
    std::vector<const HoldAt*> due;
    for (std::size_t n = 0; heldUp_ && n < p.holds.size(); ++n)
        if (!(held_ & (1u << n)) && model_.empty() >= p.holds[n].reads)
        {
            held_ |= 1u << n;
            due.push_back(&p.holds[n]);
        }
    const auto holdsUpTo = [&](std::size_t written, Duration at)
    {
        for (const HoldAt*& h : due)
            if (h != nullptr && h->after <= written)
            {
                hold(at, h->length);
                h = nullptr;
            }
    };
    const Pace& pace = p.paces[i];
    if (pace.perChar.count() == 0 && pace.period.count() == 0)
    {
        holdsUpTo(SIZE_MAX, now_);
        put(now_, chars);
        return;
    }
    free_ = std::max(free_, now_);
    for (std::size_t k = 0; k < chars.size(); k += pace.burst)
    {
        const std::size_t n = std::min(pace.burst, chars.size() - k);
        free_ += pace.period.count() > 0 ? pace.period : long(n) * pace.perChar;
        holdsUpTo(k + n, free_);
        put(free_, chars.substr(k, n));
    }
    holdsUpTo(SIZE_MAX, free_);
    now_ = free_;
}

// Hold-ups across an edge (a late wake-up there), signals and the stop flag
// near one or anywhere.
void Layout::atEdges()
{
    Reader end = model_;
    end.silence();
    edges_.push_back(end.end() - origin());
    const Duration last = *std::max_element(edges_.begin(), edges_.end());
    const auto anywhere = [&]
    {
        const auto us = std::chrono::duration_cast<microseconds>(last).count();
        return Duration(microseconds(long(pick(rng_, std::size_t(us + 1)))));
    };
    for (std::size_t n = heldUp_ && pick(rng_, 3) == 0 ? 1 + pick(rng_, 2) : 0; n > 0; --n)
    {
        const Duration e = edge();
        const Duration before = std::chrono::abs(near(rng_));
        hold(e - before, before + std::chrono::abs(near(rng_)) + Duration(1));
    }
    // One draw after another: an order that every compiler keeps.
    const auto somewhere = [&]
    {
        if (pick(rng_, 3) == 0)
            return anywhere();
        const Duration e = edge();
        return std::max(Duration(0), e + near(rng_));
    };
    for (std::size_t n = pick(rng_, 4); n > 0; --n)
        script_.signals.push_back(somewhere());
    if (heldUp_ && pick(rng_, 10) == 0)
        script_.stop = somewhere();
}

Block Layout::lay(const Frame& f, const Plan& p)
{
    for (std::size_t n = heldUp_ && pick(rng_, 3) == 0 ? 1 + pick(rng_, 2) : 0; n > 0; --n)
    {
        const Duration from = milliseconds(long(pick(rng_, 5000)));
        hold(from, length(rng_));
    }
    if (p.trickle.count() > 0)
        trickle(p);
    const std::size_t pieces = p.cuts.size() + 1;
    wait(p.beforeStx, p.target, pieces + 1);
    edges_.push_back(now_);
    if (p.stx)
    {
        const Duration at = now_;
        put(at, p.noise + char(STX));
        const std::size_t early = std::min(p.early, f.bytes.size());
        put(at, f.bytes.substr(0, early));
        if (!model_.ended())
        {
            dle_ = line_->woken(at);
            now_ = free_ = std::max(now_, *dle_);
            std::size_t from = 0;
            for (std::size_t i = 0; i < pieces; ++i)
            {
                const std::size_t to = i < p.cuts.size() ? p.cuts[i] : f.bytes.size();
                if (to > early)
                {
                    wait(p.gaps[i], p.target, pieces - i);
                    piece(p, i, f.bytes.substr(std::max(from, early), to - std::max(from, early)));
                }
                from = to;
            }
            put(now_ + microseconds(long(pick(rng_, 3000))), f.tail);
        }
    }
    atEdges();
    Block b;
    b.script = script_;
    b.capacity = f.capacity;
    b.expected = f.expected;
    b.name = p.name + "; " + f.name;
    if (!script_.holds.empty())
        b.name += "; " + std::to_string(script_.holds.size()) + " hold-ups";
    if (!script_.signals.empty())
        b.name += "; " + std::to_string(script_.signals.size()) + " signals";
    if (script_.stop)
        b.name += "; stopped at " + std::to_string(ms(*script_.stop)) + " ms";
    return b;
}
} // namespace

Block block(unsigned seed, long n, bool heldUp)
{
    std::mt19937 rng(seed * 1000003u + unsigned(n));
    const Frame f = frame(rng);
    const Plan p = pick(rng, 3) == 0 ? limit(rng, f.bytes.size()) : quick(rng, f.bytes.size());
    return Layout(rng, heldUp).lay(f, p);
}

} // namespace serpb
