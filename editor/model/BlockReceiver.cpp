#include <model/BlockReceiver.hpp>

#include <model/BlockReport.hpp>
#include <model/crc16.hpp>
#include <plinth/com_io.hpp>

#include <algorithm>

namespace
{
using std::chrono::milliseconds;
using Clock = BlockLine::Clock;

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char NAK = 0x15;

constexpr int kPolls = 20;
// The reader's read time-out, and its pause after an empty poll.
constexpr milliseconds kReadTimeout{120};
constexpr milliseconds kPause{100};
// One empty poll: a read that times out, then its pause.
constexpr milliseconds kPollCycle = kReadTimeout + kPause;
// What follows a frame's data: ETX and the CRC's four digits.
constexpr uint32_t kFrameTail = 1 + 4;

// The empty polls of a reader that takes one character at a time: each of
// its reads waits up to the read time-out for a character, and one that
// brings none is followed by a pause. After the 20th empty poll one more
// read and pause are left, and one more read after those: a block ends for
// silence once that read brings nothing.
class PollClock
{
public:
    explicit PollClock(Clock::time_point start) : read_(start) {}

    // The latest arrival that the reader still takes.
    Clock::time_point lastArrival() const
    {
        return read_ + left_ * kPollCycle + kReadTimeout + (extra_ ? kPollCycle : milliseconds(0));
    }
    // A character arrives at t. False when the reader ended the block
    // before; otherwise the polls that ended empty before t are spent, and
    // the reader takes it at once, or at the end of the pause it came in.
    bool arrive(Clock::time_point t)
    {
        if (t > lastArrival())
            return false;
        if (t <= read_)
            return true;
        const auto since = t - read_;
        const int polls = static_cast<int>(since / kPollCycle);
        const bool inPause = since % kPollCycle > kReadTimeout;
        const int spent = polls + (inPause ? 1 : 0);
        if (spent > left_)
            extra_ = false; // taken by the read after the last pause
        left_ = std::max(0, left_ - spent);
        read_ = inPause ? read_ + spent * kPollCycle : t;
        return true;
    }

private:
    Clock::time_point read_; // where the reader's current read began
    int left_ = kPolls;
    bool extra_ = true; // the read after the last poll's pause
};
} // namespace

BlockReceiver::BlockReceiver(BlockLine& line, unsigned char* buffer, unsigned short capacity,
                             unsigned short expected, BlockReport& report)
    : line_(line), buffer_(buffer), capacity_(capacity), expected_(expected), report_(report)
{
}

// 20 empty polls, the read in which STX comes, and each further character
// of the longest frame (length, number, data, ETX, CRC) one read time-out
// after the one before.
Clock::duration BlockReceiver::worstCase(unsigned capacity)
{
    return kPolls * kPollCycle +
           (1 + 8 + 2 * static_cast<long>(capacity) + kFrameTail) * kReadTimeout;
}

bool BlockReceiver::run()
{
    const Clock::time_point start = line_.now();
    // No read starts after this: a trickle of noise that never leaves a
    // poll empty ends here.
    const Clock::time_point lastRead = start + worstCase(capacity_) - kReadTimeout;
    PollClock polls(start);
    while (!done())
    {
        if (line_.stopped())
        {
            reject();
            break;
        }
        const Clock::time_point deadline = std::min(polls.lastArrival(), lastRead);
        const bool there = line_.wait(deadline);
        if (line_.stopped())
            continue; // set while it waited: no character is taken after it
        if (!there)
        {
            report_.give(); // the line is quiet
            if (line_.now() >= deadline)
                timedOut();
            continue;
        }
        uint32_t count = std::min<uint32_t>(frameLeft(), sizeof chunk_);
        const int32_t rc = line_.read(chunk_, &count);
        const Clock::time_point found = line_.now();
        if (rc == COM_NOTHING || (rc == 0 && count == 0))
        {
            if (found >= deadline)
                timedOut();
            continue;
        }
        if (rc != 0)
        {
            report_.say(" Block Fail Nr:%d rc:0x%08X\n", expected_, static_cast<unsigned>(rc));
            reject();
            break;
        }
        if (!polls.arrive(found) || found > lastRead)
        {
            timedOut();
            break;
        }
        for (uint32_t i = 0; i < count && !done(); ++i)
            take(chunk_[i]);
    }
    if (state_ == State::Accepted)
        return true;
    line_.send(NAK);
    return false;
}

void BlockReceiver::timedOut()
{
    report_.say(" Block Fail Nr:%d timeout\n", expected_);
    reject();
}

// The characters still to come of the frame, at the most: before the length
// is known, of the longest frame that fits. Nothing follows a frame until it
// is answered, so a read may take them all; before STX, one at a time.
uint32_t BlockReceiver::frameLeft() const
{
    const uint32_t digits = 4u - static_cast<uint32_t>(digits_);
    switch (state_)
    {
    case State::Stx:
        return 1;
    case State::Length:
        return digits + 4 + 2u * capacity_ + kFrameTail;
    case State::Number:
        return digits + 2u * size_ + kFrameTail;
    case State::Data:
    {
        const uint32_t nibbles = 2u * index_ + (high_ < 0 ? 0u : 1u);
        return (2u * size_ > nibbles ? 2u * size_ - nibbles : 0u) + kFrameTail;
    }
    case State::Crc:
        return digits;
    case State::Accepted:
    case State::Rejected:
        break;
    }
    return 0;
}

void BlockReceiver::take(unsigned char byte)
{
    switch (state_)
    {
    case State::Stx:
        if (byte == STX)
        {
            line_.send(DLE);
            state_ = State::Length;
        }
        report_.give();
        break;
    case State::Length:
    case State::Number:
    case State::Crc:
        field(byte);
        break;
    case State::Data:
        if (byte == ETX)
        {
            state_ = State::Crc;
            break;
        }
        if (high_ < 0)
        {
            high_ = byte & 0x0F;
            break;
        }
        if (index_ >= size_)
        {
            report_.say(" Block Fail Nr:%d size:%d / index:%d\n", number_, size_, index_);
            reject();
            break;
        }
        buffer_[index_++] = static_cast<unsigned char>((high_ << 4) | (byte & 0x0F));
        high_ = -1;
        break;
    case State::Accepted:
    case State::Rejected:
        break;
    }
}

// A character of the length, number or CRC: four make the value.
void BlockReceiver::field(unsigned char byte)
{
    value_ = static_cast<uint16_t>((value_ << 4) | (byte & 0x0F));
    if (++digits_ < 4)
        return;
    digits_ = 0;
    const uint16_t value = value_;
    value_ = 0;
    if (state_ == State::Length)
    {
        size_ = value;
        if (size_ > capacity_)
        {
            report_.say(" Block Fail Nr:%d size:%d / buffer:%d\n", expected_, size_, capacity_);
            reject();
        }
        else
            state_ = State::Number;
    }
    else if (state_ == State::Number)
    {
        number_ = value;
        if (number_ != expected_)
        {
            report_.say(" Block Fail Nr:%d nr:%d / expected:%d\n", expected_, number_, expected_);
            reject();
        }
        else
            state_ = State::Data;
    }
    else if (value == crc16(0, buffer_, size_))
    {
        line_.send(DLE);
        state_ = State::Accepted;
    }
    else
    {
        report_.say(" Block CRC Fail Nr:%d\n", number_);
        reject();
    }
}
