/*
 * Builds the reference outcome for one block read, against which the receiver's real answer is
 * judged. `decode` runs a `Decoder` one character at a time from the block's first character. The
 * frame it expects is an STX, then length and number fields of four characters each, data bytes as
 * two characters each, an ETX, and a four-character CRC field. `Ways` follows every schedule that
 * a one-character-at-a-time reader could take when each write's arrival is known only within a
 * span, give or take a timing budget, and keeps only the ways no other way beats. `referee`
 * decodes the frame, feeds each of the block's writes to five `Ways` sets with different budgets
 * up to the write holding the deciding character, and derives the machine share, the tail and the
 * wake-up drifts.
 */
#include "fuzz/ser_pb_reference.hpp"

#include "fixtures/SimController.hpp"

#include <algorithm>

namespace serpb
{

Decoder::Decoder(unsigned short expected) : expected_(expected) {}

Decoded::End Decoder::decide(Decoded::End end)
{
    d_.end = end;
    return end;
}

Decoded::End Decoder::take(unsigned char c)
{
    // Once decided, the frame stays decided: any further character returns the same end and
    // changes nothing.
    if (d_.end != Decoded::open)
        return d_.end;
    // Characters before STX are skipped. The length, number and CRC states all go to `field`,
    // which tells them apart by `state_`.
    switch (state_)
    {
    case State::stx:
        if (c == STX)
            state_ = State::length;
        return Decoded::open;
    case State::data:
        return datum(c);
    default:
        return field(c);
    }
}

Decoded::End Decoder::datum(unsigned char c)
{
    if (c == ETX)
    {
        // Counts nibbles, so a pending high nibble counts as half a byte. Example: length 3, one
        // byte stored and a high nibble pending gives 2·1+1 = 3 < 6, so the ETX is early. The CRC
        // is still taken over `size_` bytes, and unfilled ones stay zero.
        d_.early = 2 * d_.index + (high_ < 0 ? 0u : 1u) < 2 * size_;
        state_ = State::crc;
    }
    else if (high_ < 0)
        high_ = c & 0x0F;
    else if (d_.index >= size_)
    {
        // A byte past the declared length is refused only when its second character completes it;
        // the first character is just held as `high_`. With length 0, the second data character is
        // refused.
        d_.runsOn = true;
        return decide(Decoded::refused);
    }
    else
    {
        d_.buffer[d_.index++] = static_cast<unsigned char>((high_ << 4) | (c & 0x0F));
        high_ = -1;
    }
    return Decoded::open;
}

Decoded::End Decoder::field(unsigned char c)
{
    // Only the low nibble of each character counts, and four characters make one 16-bit field.
    value_ = (value_ << 4) | (c & 0x0Fu);
    if (++digits_ < 4)
        return Decoded::open;
    const unsigned value = value_;
    digits_ = 0;
    value_ = 0;
    switch (state_)
    {
    case State::length:
        size_ = value;
        state_ = State::number;
        // A length above 256 cannot fit `buffer`, so it is refused at once. `state_` has already
        // moved on, but `decide` freezes the result.
        return size_ > 256 ? decide(Decoded::refused) : Decoded::open;
    case State::number:
        state_ = State::data;
        return value != expected_ ? decide(Decoded::refused) : Decoded::open;
    default:
        // The CRC state is the only one reaching here. It compares against the CRC of the declared
        // `size_` bytes, not of the bytes actually stored.
        return decide(value == fixtures::SimController::crc(d_.buffer.data(), size_)
                          ? Decoded::accepted
                          : Decoded::refused);
    }
}

// `at` is set only on a decision. An undecided frame keeps `end` open and `at` 0, which callers
// must not read as character 0.
Decoded decode(const std::vector<unsigned char>& in, std::size_t from, unsigned short expected)
{
    Decoder d(expected);
    for (std::size_t i = from; i < in.size(); ++i)
        if (d.take(in[i]) != Decoded::open)
        {
            Decoded out = d.result();
            out.at = i;
            return out;
        }
    return d.result();
}

Ways::Ways(Time start, nanoseconds budget, bool lenient)
    : budget_(budget), lenient_(lenient), ways_{{Reader(start), nanoseconds(0)}}
{
}

// Lenient, a character is seen at its latest less what was spent, or at a
// read's end that the rest of the budget reaches (one empty read fewer);
// strict, at its earliest plus what was spent, or just past a read's end.
void Ways::arrive(Span when)
{
    // Each way branches into at most one take at `seen` plus one per read end that the loop
    // reaches. Example, lenient with budget 20 ms and arrival span [100, 110] ms: a read ending at
    // 95 ms is inside the budget, so a branch sees the character there, having spent max(used, 5
    // ms).
    std::vector<Way> next;
    for (const Way& w : ways_)
    {
        const Time seen = lenient_ ? when.hi - w.used : when.lo + w.used;
        take(w, seen, w.used, next);
        for (int k = 0; k <= kEmptyAllowed + 1; ++k)
        {
            // Strict sees a character one nanosecond past a read's end, so it falls into the next
            // read.
            const Time end = w.reader.readEnd(k) + (lenient_ ? nanoseconds(0) : nanoseconds(1));
            if (lenient_ ? end >= seen : end > when.hi + budget_)
                break;
            if (lenient_ && end >= when.lo - budget_)
                take(w, end, std::max(w.used, when.lo - end), next);
            else if (!lenient_ && end > seen)
                take(w, end, std::max(w.used, end - when.hi), next);
        }
    }
    prune(next);
    ways_ = std::move(next);
}

void Ways::take(Way w, Time seen, nanoseconds used, std::vector<Way>& next)
{
    // `w` is a copy, so each branch advances its own reader. A reader whose `arrive` returns false
    // has ended, and its end time widens `ends_` instead of being kept.
    w.used = used;
    if (w.reader.arrive(seen))
    {
        next.push_back(w);
        return;
    }
    const Time e = w.reader.end();
    // The first way to end starts the span at its own end; later ones stretch it to cover all
    // ended ways.
    ends_ = ended_ ? Span{std::min(ends_.lo, e), std::max(ends_.hi, e)} : Span{e, e};
    ended_ = true;
}

void Ways::silence()
{
    for (Way& w : ways_)
    {
        w.reader.silence();
        const Time e = w.reader.end();
        ends_ = ended_ ? Span{std::min(ends_.lo, e), std::max(ends_.hi, e)} : Span{e, e};
        ended_ = true;
    }
    ways_.clear();
}

bool Ways::dominates(const Way& a, const Way& b) const
{
    // One way beats another only with no more budget spent. A lenient way also needs no more empty
    // reads and a current read begun no earlier; strict reverses both.
    if (a.used > b.used)
        return false;
    return lenient_ ? a.reader.empty() <= b.reader.empty() && a.reader.read() >= b.reader.read()
                    : a.reader.empty() >= b.reader.empty() && a.reader.read() <= b.reader.read();
}

// Two ways that beat each other are equal, so only the earlier index is kept, and duplicates
// collapse to one.
void Ways::prune(std::vector<Way>& ways) const
{
    std::vector<Way> kept;
    for (std::size_t i = 0; i < ways.size(); ++i)
    {
        bool beaten = false;
        for (std::size_t j = 0; j < ways.size() && !beaten; ++j)
            beaten =
                j != i && dominates(ways[j], ways[i]) && (j < i || !dominates(ways[i], ways[j]));
        if (!beaten)
            kept.push_back(ways[i]);
    }
    ways = std::move(kept);
}

Span Ways::reads() const
{
    // With no open ways the span stays inverted, from the maximum time to the minimum.
    Span s{Time::max(), Time::min()};
    for (const Way& w : ways_)
        s = {std::min(s.lo, w.reader.read()), std::max(s.hi, w.reader.read())};
    return s;
}

int Ways::empties() const
{
    // With no open ways this is one past the allowance, as though every way had run out of empty
    // reads.
    int n = ways_.empty() ? kEmptyAllowed + 1 : ways_.front().reader.empty();
    for (const Way& w : ways_)
        n = lenient_ ? std::min(n, w.reader.empty()) : std::max(n, w.reader.empty());
    return n;
}

namespace
{
// Whether the receiver may have napped past write i: the line paused before
// it (longer than a character beyond its own pace) or changed from the
// wire's pace to faster.
bool pausedBefore(const std::vector<Write>& w, std::size_t i, std::size_t first)
{
    // The block's first write always counts as a pause, since nothing came before it on the line.
    if (i == first)
        return true;
    const Write& p = w[i - 1];
    // The gap runs from whichever came later, the previous write's return or its answer. A paced
    // write of 4 characters counts as a pause only when that gap exceeds 5 character times.
    const nanoseconds gap = w[i].began - std::max(p.returned, p.answered);
    const nanoseconds pace = w[i].paced ? long(w[i].count) * kCharTime : nanoseconds(0);
    return gap > pace + kCharTime || (p.paced && !w[i].paced);
}

// The first write of the block's characters.
std::size_t firstWrite(const std::vector<Write>& w, std::size_t from)
{
    std::size_t i = 0;
    // Returns `w.size()` when no write reaches the character at `from`.
    while (i < w.size() && w[i].first + w[i].count <= from)
        ++i;
    return i;
}
// How much later than that reader's a schedule of `reads` empty reads may
// run: two wake-ups each, each at least a poll's timer slack (0.1 % of its
// wait) late, or as late as the peer's.
nanoseconds drift(const Line& line, int reads)
{
    const int wakes = 2 * reads;
    // Two wake-ups per read. The floor is 0.1 % of a read's wait for each wake-up.
    return std::max(line.lateWakes(wakes), wakes * nanoseconds(kReadTimeout) / 1000);
}
} // namespace

Reference referee(const Line& line, const std::deque<Stop>& stops, std::size_t from,
                  const BlockRun& b, unsigned short expected)
{
    // The machine share is the calling thread's time between its two samples plus the time stopped
    // within the block.
    const nanoseconds machine = took(b.before, b.after) + stopped(stops, b.start, b.end);
    const nanoseconds late = drift(line, kEmptyAllowed + 1);
    // A schedule that runs late is the more lenient.
    Reference r{decode(line.bytes(), from, expected),
                false,
                Ways(b.start, nanoseconds(0), true),
                Ways(b.start, kNap, true),
                Ways(b.start, kNap + machine + late, true),
                Ways(b.start, nanoseconds(0), false),
                Ways(b.start, machine, false),
                machine};
    // Not set in the initializer list above, which stops at `machine`.
    r.drift = late;
    Ways* all[] = {&r.measured, &r.lenient, &r.lenientMachine, &r.strict, &r.strictMachine};
    const std::vector<Write>& w = line.writes();
    const std::size_t first = firstWrite(w, from);
    nanoseconds handover{0};
    CoreTimes sampled = b.before;
    Time sampledAt = b.start;
    for (std::size_t i = first; i < w.size() && w[i].began < b.end; ++i)
    {
        // A negative handover means none was measured. Otherwise the largest so far carries over
        // to every later write's span.
        if (w[i].handover.count() >= 0)
            handover = std::max(handover, w[i].handover);
        r.last = {w[i].began, w[i].returned + handover};
        for (Ways* ways : all)
            ways->arrive(r.last);
        if (w[i].sampled <= b.end)
        {
            sampled = w[i].receiver;
            sampledAt = w[i].sampled;
        }
        // The write holding the deciding character has already been fed to every way, so the ways
        // see it before the loop stops.
        if (r.frame.end != Decoded::open && r.frame.at < w[i].first + w[i].count)
        {
            r.decided = true;
            r.mayNap = pausedBefore(w, i, first) || r.frame.early;
            break;
        }
    }
    // No deciding character came within the block, so every way that is still reading runs out.
    if (!r.decided)
        for (Ways* ways : all)
            ways->silence();
    // Measured from the last receiver sample taken within the block, which is the block's start
    // when no write sampled in time.
    r.tail = took(sampled, b.after) + stopped(stops, sampledAt, b.end);
    r.answerDrift = drift(line, r.strict.empties());
    return r;
}

} // namespace serpb
