#include "fuzz/ser_pb_judge.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace serpb
{

Outcome found(Outcome::Kind kind, std::size_t block, const std::string& what)
{
    Outcome o;
    o.kind = kind;
    o.block = block;
    o.what = "block " + std::to_string(block) + " " + what;
    return o;
}

Outcome graver(const Outcome& a, const Outcome& b)
{
    return b.kind > a.kind ? b : a;
}

namespace
{
struct Said
{
    const BlockRun& b;
    std::string after(Time t) const { return msText(t - b.start); }
    std::string verdict() const
    {
        return std::string(b.rc == 1 ? "accepted" : "refused") + " after " + after(b.end);
    }
};

std::string reads(const Reference& r)
{
    const int least = r.lenient.empties(), most = r.strict.empties();
    return "(" +
           (least == most ? std::to_string(least)
                          : std::to_string(least) + " to " + std::to_string(most)) +
           " empty reads, the machine's share " + std::to_string(ms(r.machine)) + " ms)";
}

// Past `declared` a time finding, explained up to `machine`.
Outcome beyond(bool past, bool pastMachine, std::size_t k, const std::string& what)
{
    if (pastMachine)
        return found(Outcome::time, k, what);
    if (past)
        return found(Outcome::explained, k, what);
    return {};
}

Outcome verdict(const Reference& r, const BlockRun& b, std::size_t k)
{
    const Said s{b};
    const bool frame = r.decided && r.frame.end == Decoded::accepted;
    if (b.rc == 1 && !frame)
        return found(Outcome::verdict, k, s.verdict() + ", a frame the reader refuses");
    if (b.rc == 1)
    {
        if (!r.lenientMachine.open())
            return found(Outcome::verdict, k,
                         s.verdict() + ", the reader refuses it by " +
                             s.after(r.lenientMachine.ends().hi) +
                             ", lenient by a nap and the machine's share " + reads(r));
        if (!r.lenient.open())
            return found(Outcome::explained, k,
                         s.verdict() + ", the reader refuses it by " +
                             s.after(r.lenient.ends().hi) + ", lenient by a nap " + reads(r));
        return {};
    }
    if (!frame)
        return {};
    if (!r.strictMachine.ended())
        return found(Outcome::verdict, k,
                     s.verdict() + ", the reader accepts it, strict by the machine's share " +
                         reads(r));
    if (!r.strict.ended())
        return found(Outcome::explained, k, s.verdict() + ", the reader accepts it " + reads(r));
    return {};
}

// The span an answer may come in, as declared, and with the machine's share
// where that reaches further.
struct Window
{
    Span declared, machine;

    void widen(const Window& w)
    {
        declared = {std::min(declared.lo, w.declared.lo), std::max(declared.hi, w.declared.hi)};
        machine = {std::min(machine.lo, w.machine.lo), std::max(machine.hi, w.machine.hi)};
    }
};

// A frame the reader decided: answered as soon as the deciding character is
// there (within a character's time: a receiver that napped until it was due
// wakes a little after), a nap later where the line paused or the frame
// ended early, or where that reader takes it (on its own schedule, which
// the machine's share of the block may delay).
Window answer(const Reference& r)
{
    const Time there = r.last.hi + (r.mayNap         ? nanoseconds(kNap)
                                    : r.frame.runsOn ? 4 * kCharTime
                                                     : nanoseconds(kCharTime));
    Time taken = there;
    for (const Ways* w : {&r.strict, &r.lenient})
        if (w->open())
            taken = std::max(taken, w->reads().hi);
    return {{r.last.lo, taken},
            {r.last.lo, std::max(there + r.tail, taken + r.machine + r.answerDrift)}};
}

// A refusal for silence: from the strictest way's end to a nap past the most
// lenient one's. The gaps may be shorter by a nap in all, the silence at
// the end among them: a lenient way saw the characters after a shortened gap
// earlier by what it spent, where the receiver may take those before it as
// later, and the rest of the nap may shorten the last silence.
std::optional<Window> silence(const Reference& r)
{
    if (!r.strictMachine.ended())
        return std::nullopt;
    Time hi = r.strictMachine.ends().hi + kNap;
    for (const Ways* w : {&r.measured, &r.strict, &r.lenient})
        if (w->ended())
            hi = std::max(hi, w->ends().hi + kNap);
    const Time lo = r.strict.ended() ? r.strict.ends().lo : r.strictMachine.ends().lo;
    return Window{{lo, hi}, {r.strictMachine.ends().lo, hi + r.machine + r.drift}};
}

std::optional<Window> window(const Reference& r, bool accepted)
{
    std::optional<Window> s = silence(r);
    const bool content = r.decided && r.lenient.open();
    if (accepted || (content && r.frame.end == Decoded::refused))
    {
        const Window a = answer(r);
        if (s)
            s->widen(a);
        else
            s = a;
    }
    return s;
}

Outcome timing(const Reference& r, const BlockRun& b, std::size_t k)
{
    const Said s{b};
    const std::optional<Window> w = window(r, b.rc == 1);
    if (!w)
        return {};
    if (b.end < w->declared.lo)
    {
        Outcome o = beyond(true, b.end < w->machine.lo, k,
                           s.verdict() + ", before the reader's verdict at " +
                               s.after(w->declared.lo) + " " + reads(r));
        o.early = true;
        return o;
    }
    return beyond(b.end > w->declared.hi, b.end > w->machine.hi, k,
                  s.verdict() + ", the reader's verdict came by " + s.after(w->declared.hi) +
                      " and with the machine's share by " + s.after(w->machine.hi) + " " +
                      reads(r));
}
} // namespace

Outcome judgeRead(const Reference& r, const BlockRun& b, std::size_t k, const unsigned char* data,
                  const std::deque<Stop>& stops)
{
    Outcome o = verdict(r, b, k);
    if (o.kind == Outcome::verdict)
        return o;
    if (b.rc == 1 && (b.length != r.frame.index ||
                      std::memcmp(data, r.frame.buffer.data(), r.frame.buffer.size()) != 0))
        return found(Outcome::verdict, k,
                     "accepted " + std::to_string(b.length) + " bytes other than the reader's " +
                         std::to_string(r.frame.index));
    o = graver(o, timing(r, b, k));
    const nanoseconds bound =
        kReceiveBound + took(b.before, b.after) + stopped(stops, b.start, b.end);
    if (b.end - b.start > bound)
        o = graver(o, found(Outcome::time, k,
                            "took " + std::to_string(ms(b.end - b.start)) + " ms, bound " +
                                std::to_string(ms(bound)) + " ms"));
    return o;
}

bool firmAtLimit(const Reference& r)
{
    if (r.decided && r.frame.end == Decoded::accepted && !r.strictMachine.ended())
        return r.strictMachine.empties() >= kPolls;
    return !r.lenientMachine.open();
}

Outcome judgeWrite(const BlockRun& b, std::size_t k)
{
    const nanoseconds spent = b.end - b.start, machine = took(b.before, b.after);
    return beyond(spent > kSendBound, spent > kSendBound + machine, k,
                  "took " + std::to_string(ms(spent)) + " ms, bound " +
                      std::to_string(ms(kSendBound)) + " ms and the machine's " +
                      std::to_string(ms(machine)) + " ms (the thread ran " +
                      std::to_string(ms(b.after.ran - b.before.ran)) + " ms and waited " +
                      std::to_string(ms(b.after.waited - b.before.waited)) + " ms for a core)");
}

} // namespace serpb
