#include <model/ser_pb.hpp>

#include <model/CardLayout.hpp>
#include <model/crc16.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>
#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char NAK = 0x15;

constexpr uint32_t kOpenFlags = 0x0404 | COM_DENY_ALL; // exclusive: a second copy is refused
constexpr int kPolls = 20;
constexpr int kDrainReads = 11;
constexpr uint32_t kDrainSize = 512;
constexpr unsigned short kBlockSize = card::kBlockSize;
constexpr unsigned short kBlocks = card::kBlockCount;
constexpr uint8_t kReadTimeoutMode = 2; // what is there, or wait for the first byte

// The line's read time-out, and the pauses after an empty poll.
constexpr milliseconds kReadTimeout{120};
constexpr milliseconds kSenderPause{200};
constexpr milliseconds kReceiverPause{100};
// One empty poll of the receiver: a read that times out, then its pause.
constexpr milliseconds kPollCycle = kReadTimeout + kReceiverPause;

// 9600 baud, 8N1: ten bits a character.
constexpr std::chrono::nanoseconds kCharTime{1'041'667};
// The longest sleep between two looks at the stop flag.
constexpr milliseconds kStopLook{100};
// The receiver's longest nap: shorter than a read time-out, so that no
// silence that spends a poll fits into one.
constexpr milliseconds kLongestNap{95};
// A read that took this long waited for an arrival.
constexpr std::chrono::microseconds kArrivalWait{300};
// The most characters a line at the wire's pace hands on at once: a UART's
// FIFO, a USB adapter's packet at 9600 baud. More in one arrival came
// faster than the wire.
constexpr uint32_t kLongestBurst = 16;
// What follows a frame's data: ETX and the CRC's four digits.
constexpr uint32_t kFrameTail = 1 + 4;

// The longest a receiver of one character at a time takes for a block of
// `capacity` bytes that it accepts: 20 empty polls, the read in which STX
// comes, and each further character of the longest frame (length, number,
// data, ETX, CRC) one read time-out after the one before.
constexpr std::chrono::nanoseconds blockWorstCase(unsigned capacity)
{
    return kPolls * kPollCycle + (1 + 8 + 2 * static_cast<long>(capacity) + 1 + 4) * kReadTimeout;
}

thread_local const std::atomic<bool>* tStop = nullptr;

bool stopRequested()
{
    return tStop != nullptr && tStop->load();
}

// Sleeps until `until`, or until the stop flag is set. The deadline is
// absolute: a signal handler that holds the thread up shortens the sleep
// by as much, as a stop of the process or a wait for a core would (a
// relative sleep resumed after the handler would sleep its rest again).
void sleepUntil(Clock::time_point until)
{
    for (Clock::time_point now = Clock::now(); now < until && !stopRequested(); now = Clock::now())
    {
        const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::min<Clock::time_point>(until, now + kStopLook).time_since_epoch());
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr); // EINTR: looked at again
    }
}

// The report of a finished block, held until the next block has the line
// busy (or ends): the block goes out first.
class Report
{
public:
    void hold(std::function<void()> report) { held_ = std::move(report); }
    // Gives the held report, once.
    void give()
    {
        if (!held_)
            return;
        const std::function<void()> report = std::move(held_);
        held_ = nullptr;
        report();
    }

private:
    std::function<void()> held_;
};

// A diagnostic on standard output, after the report of the block before.
void say(Report& report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(Report& report, const char* format, ...)
{
    report.give();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void putNibble(std::vector<unsigned char>& frame, unsigned value)
{
    frame.push_back(static_cast<unsigned char>(0x30 + (value & 0x0F)));
}

void put16(std::vector<unsigned char>& frame, uint16_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        putNibble(frame, value >> shift);
}

// Length, number, data, ETX and CRC in one write; then waits until the line
// has carried them, so that the first poll for the answer is not spent
// while the frame is still on its way. The results are not looked at: the
// answer decides.
void sendFrame(uint32_t handle, const unsigned char* data, unsigned short length,
               unsigned short blockNo, Report& report)
{
    std::vector<unsigned char> frame;
    frame.reserve(4 + 4 + 2 * std::size_t{length} + 1 + 4);
    put16(frame, length);
    put16(frame, blockNo);
    for (unsigned short i = 0; i < length; ++i)
    {
        putNibble(frame, data[i] >> 4);
        putNibble(frame, data[i]);
    }
    frame.push_back(ETX);
    put16(frame, crc16(0, data, length));
    uint32_t count = static_cast<uint32_t>(frame.size());
    com_write(handle, frame.data(), &count);
    report.give();
    com_drain_out_buffer(handle);
}

int sendBlock(uint32_t handle, const unsigned char* data, unsigned short length,
              unsigned short blockNo, Report& report)
{
    int polls = kPolls;
    bool waitingForDle = true;
    com_put_byte(handle, STX);
    for (;;)
    {
        if (stopRequested())
            return 0;
        unsigned char byte = 0;
        const int32_t rc = com_get_byte(handle, &byte);
        if (rc == 0)
        {
            if (waitingForDle)
            {
                if (byte != DLE)
                    return 0;
                sendFrame(handle, data, length, blockNo, report);
                waitingForDle = false;
                continue;
            }
            if (byte == DLE)
                return 1;
            if (byte >= 0x15 && byte <= 0x1B)
                say(report, "[NAK:0x%02X]", byte);
            else
                say(report, "[???:0x%02X]", byte);
            return 0;
        }
        if (rc != -1)
        {
            say(report, "[ERR]");
            return 0;
        }
        report.give();
        yield_thread(static_cast<int32_t>(kSenderPause.count()));
        if (polls == 0)
        {
            say(report, "[--]");
            return 0;
        }
        --polls;
    }
}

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
    // The line brought characters until t: the reader was taking them.
    void busyUntil(Clock::time_point t) { read_ = std::max(read_, t); }

private:
    Clock::time_point read_; // where the reader's current read began
    int left_ = kPolls;
    bool extra_ = true; // the read after the last poll's pause
};

// One look at the line: what a read brought, when it began and returned,
// and the longest it could wait for a first character.
struct Look
{
    uint32_t want = 0, count = 0;
    int32_t rc = COM_NOTHING;
    Clock::time_point began, ended;
    Clock::duration limit{};

    // It waited for the first character: nothing was there when it began.
    bool waited() const { return ended - began >= kArrivalWait; }
    // When the first character came, as far as this look tells: a read that
    // waited returned at its arrival, or, woken later than its time-out, had
    // it by then; one that found characters waiting tells only that they
    // came after `looked`, when the look before ended.
    Clock::time_point arrival(Clock::time_point looked) const
    {
        return waited() ? std::min(ended, began + limit) : looked;
    }
};

// The receiving end of one block: a state machine fed the characters as they
// come. It ends the block for silence where a reader of one character at a
// time would (PollClock), fed the times at which the characters arrived as
// far as it knows them: a read that waited is dated to its return (to its
// time-out, if it woke later than that), characters found waiting after a
// nap or a stall to the look before it, and the line is taken as busy up to
// the look that found them. So only silence that it watched, or found
// between two looks, spends a poll; near the last arrival that counts it
// waits for one only that long. Where the line kept the wire's pace since
// the look before, it naps until the characters that could decide the block
// would be there at that pace, never as long as 100 ms, and its looks hide
// no more than one nap of silence in all; where the line was faster, paused,
// or its pace cannot show yet, it waits for the next arrival.
class Receiver
{
public:
    Receiver(uint32_t handle, unsigned char* buffer, unsigned short capacity,
             unsigned short expected, Report& report)
        : handle_(handle), buffer_(buffer), capacity_(capacity), expected_(expected),
          report_(report)
    {
    }

    // True when the block was accepted; index() is then the bytes stored.
    bool run();
    unsigned short index() const { return index_; }

private:
    enum class State
    {
        Stx,
        Length,
        Number,
        Data,
        Crc,
        Accepted,
        Rejected
    };

    bool done() const { return state_ == State::Accepted || state_ == State::Rejected; }
    uint32_t due() const;
    uint32_t frameLeft() const;
    // The digits still to come of the field being read.
    uint32_t digitsLeft() const { return static_cast<uint32_t>(4 - digits_); }
    bool arrivalWithin(milliseconds limit);
    Look look(Clock::time_point lastArrival);
    Clock::duration nap(const Look& seen, Clock::time_point looked);
    void hide(const Look& seen, Clock::time_point looked, Clock::time_point napEnd);
    void take(unsigned char byte);
    void field(unsigned char byte);
    void reject() { state_ = State::Rejected; }
    void timedOut()
    {
        say(report_, " Block Fail Nr:%d timeout\n", expected_);
        reject();
    }

    const uint32_t handle_;
    unsigned char* const buffer_;
    const unsigned short capacity_;
    const unsigned short expected_;
    Report& report_;
    unsigned char chunk_[1024];
    bool watching_ = false; // the port reports arrivals
    // When the DLE went out: the time from a look before it to the look after
    // holds the far end's answer to it, not the line's pace.
    Clock::time_point dleSent_{};
    // The most characters that one arrival brought: what the line hands on
    // at once (a UART's FIFO, a USB adapter's packet).
    uint32_t burst_ = 1;
    // When the last look found nothing: the time from it to the next look
    // holds silence, not the line's pace.
    Clock::time_point quiet_{};
    // How much silence the looks after naps may have hidden so far: the
    // block's gaps are taken as shorter by no more than one nap in all.
    Clock::duration hidden_{};
    // The time a character took, as the look that led to the last nap saw
    // it: the wire's, or up to half as long again on a slower line.
    Clock::duration pace_ = kCharTime;
    State state_ = State::Stx;
    uint16_t value_ = 0;
    int digits_ = 0;
    uint16_t size_ = 0;
    uint16_t number_ = 0;
    unsigned short index_ = 0;
    int high_ = -1; // pending high nibble of a data byte
};

// The fewest characters still to come before the block can be decided: the
// frame complete, or a length beyond the capacity, or a number other than
// the expected one, refused at its last digit.
uint32_t Receiver::due() const
{
    const uint32_t left = digitsLeft();
    switch (state_)
    {
    case State::Stx:
        return 1;
    case State::Length:
    {
        // The digits so far, most significant first, bound the length.
        const uint32_t most = ((uint32_t{value_} + 1) << (4 * left)) - 1;
        return most > capacity_ ? left : left + 4;
    }
    case State::Number:
        return left;
    case State::Data:
    {
        const uint32_t nibbles = 2u * index_ + (high_ < 0 ? 0u : 1u);
        return (2u * size_ > nibbles ? 2u * size_ - nibbles : 0u) + kFrameTail;
    }
    case State::Crc:
        return left;
    case State::Accepted:
    case State::Rejected:
        break;
    }
    return 0;
}

// The characters still to come of the frame, at the most: before the length
// is known, of the longest frame that fits. Nothing follows a frame until it
// is answered, so a look may ask for them all.
uint32_t Receiver::frameLeft() const
{
    const uint32_t left = digitsLeft();
    switch (state_)
    {
    case State::Length:
        return left + 4 + 2u * capacity_ + kFrameTail;
    case State::Number:
        return left + 2u * size_ + kFrameTail;
    default:
        return due();
    }
}

// Reads what the line has, or waits for the first character: a read time-out
// at the most, and no longer than an arrival still counts.
// False when no character came within `limit`; true when one did, or the
// port cannot tell.
bool Receiver::arrivalWithin(milliseconds limit)
{
    if (!watching_)
        watching_ = com_set_event_mask(handle_, COM_EV_RXCHAR) == 0;
    uint16_t event = 0;
    COM_LINE_STATE lines{};
    return !watching_ || com_wait_event(handle_, &event, &lines,
                                        static_cast<uint32_t>(limit.count())) != COM_TIMEOUT;
}

Look Receiver::look(Clock::time_point lastArrival)
{
    Look seen;
    seen.began = Clock::now();
    seen.limit = kReadTimeout;
    if (lastArrival - seen.began < kReadTimeout)
    {
        seen.limit = std::max<Clock::duration>(lastArrival - seen.began, Clock::duration(0));
        if (!arrivalWithin(std::chrono::ceil<milliseconds>(seen.limit)))
        {
            seen.ended = Clock::now();
            return seen;
        }
    }
    seen.want = seen.count = std::min<uint32_t>(frameLeft(), sizeof chunk_);
    seen.rc = com_read(handle_, chunk_, &seen.count);
    seen.ended = Clock::now();
    return seen;
}

// How long to nap before the next look, after `seen`; `looked` is when the
// look before it ended. Only where the line kept the wire's pace since then
// does it nap: until the last of the characters still due could be there at
// that pace, never as long as an empty poll, nor longer than the silence the
// block's looks may still hide. Where the line was faster (a pseudo-
// terminal, a simulator; more at once than a UART's burst), paused, or could
// not show its pace yet (the far end's answer to the DLE, the look after a
// quiet one), it waits for the next arrival.
Clock::duration Receiver::nap(const Look& seen, Clock::time_point looked)
{
    if (seen.waited())
        burst_ = std::max(burst_, seen.count);
    if (seen.count == seen.want)
        return {}; // all that was asked for: more may be there already
    if (looked <= dleSent_ || looked <= quiet_)
        return {};
    if (seen.waited() && seen.count > kLongestBurst)
        return {};
    const Clock::duration window = seen.ended - looked;
    const Clock::duration perChar = window / seen.count;
    const bool wirePace = perChar * 4 >= kCharTime * 3 && perChar * 2 <= kCharTime * 3;
    if (!wirePace)
        return {};
    pace_ = std::max<Clock::duration>(perChar, kCharTime);
    // A line that hands on characters in bursts may hold all but one of a
    // burst when the look ended, so the last character due may be there that
    // many characters early: the nap ends then, and leaves the rest to the
    // wait for the next arrival.
    const uint32_t lead = burst_ - 1;
    if (due() <= lead)
        return {};
    // A line slower than the wire for a while may catch up: it can bring
    // the rest as fast as the wire.
    const Clock::duration pace = std::min<Clock::duration>(perChar, kCharTime);
    const Clock::duration rest = (due() - lead) * pace + pace / 4; // the last character whole
    const Clock::duration room = kLongestNap - hidden_;
    return room.count() > 0 ? std::min(rest, room) : Clock::duration{};
}

// What silence a look that found characters waiting may have hidden: the
// time since the look before that the characters need not have filled at
// the line's pace as seen (never faster than the wire), besides how long
// the nap overran its end `napEnd` (the receiver held up). The characters
// are dated to the look before, and the line taken as busy until this one.
void Receiver::hide(const Look& seen, Clock::time_point looked, Clock::time_point napEnd)
{
    const Clock::duration held = std::max<Clock::duration>(seen.began - napEnd, {});
    const Clock::duration silence = seen.ended - looked - held - seen.count * pace_;
    hidden_ += std::max<Clock::duration>(silence, {});
}

bool Receiver::run()
{
    const Clock::time_point start = Clock::now();
    // The longest that a reader of one character at a time takes for a block
    // it accepts. No read starts after this: a trickle of noise that never
    // leaves a poll empty ends here.
    const Clock::time_point lastRead = start + blockWorstCase(capacity_) - kReadTimeout;
    PollClock polls(start);
    Clock::time_point looked = start; // when the last look ended
    Clock::duration rest{};
    while (!done())
    {
        if (rest.count() > 0)
            sleepUntil(std::min({looked + rest, polls.lastArrival(), lastRead}));
        if (stopRequested())
        {
            reject();
            break;
        }
        Look seen = look(std::min(polls.lastArrival(), lastRead));
        if (seen.rc != 0 && seen.rc != COM_NOTHING)
        {
            say(report_, " Block Fail Nr:%d rc:0x%08X\n", expected_,
                static_cast<unsigned>(seen.rc));
            reject();
            break;
        }
        if (seen.count == 0)
        {
            report_.give(); // the line is quiet
            looked = quiet_ = seen.ended;
            rest = {};
            if (seen.ended >= std::min(polls.lastArrival(), lastRead))
                timedOut();
            continue;
        }
        const Clock::time_point first = seen.arrival(looked);
        if (!polls.arrive(first) || first > lastRead)
        {
            timedOut();
            break;
        }
        polls.busyUntil(seen.ended);
        if (!seen.waited())
            hide(seen, looked, looked + rest);
        for (uint32_t i = 0; i < seen.count && !done(); ++i)
            take(chunk_[i]);
        if (done())
            break;
        rest = nap(seen, looked);
        looked = seen.ended;
    }
    if (state_ == State::Accepted)
        return true;
    com_put_byte(handle_, NAK);
    return false;
}

void Receiver::take(unsigned char byte)
{
    switch (state_)
    {
    case State::Stx:
        if (byte == STX)
        {
            com_put_byte(handle_, DLE);
            dleSent_ = Clock::now();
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
            say(report_, " Block Fail Nr:%d size:%d / index:%d\n", number_, size_, index_);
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
void Receiver::field(unsigned char byte)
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
            say(report_, " Block Fail Nr:%d size:%d / buffer:%d\n", expected_, size_, capacity_);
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
            say(report_, " Block Fail Nr:%d nr:%d / expected:%d\n", expected_, number_, expected_);
            reject();
        }
        else
            state_ = State::Data;
    }
    else if (value == crc16(0, buffer_, size_))
    {
        com_put_byte(handle_, DLE);
        state_ = State::Accepted;
    }
    else
    {
        say(report_, " Block CRC Fail Nr:%d\n", number_);
        reject();
    }
}

int receiveBlock(uint32_t handle, unsigned char* buffer, unsigned short* length,
                 const unsigned short* blockNo, Report& report)
{
    Receiver receiver(handle, buffer, *length, *blockNo, report);
    if (!receiver.run())
        return 0;
    *length = receiver.index();
    return 1;
}

using Card = int (*)(uint32_t, unsigned char*, unsigned short, Report&);

// Runs a card transfer: the command, then block by block until one fails.
// A good block is reported once the next one is under way.
int cardTransfer(uint32_t handle, const char* command, Card block,
                 unsigned char (*image)[kBlockSize], IStandardNotifier* notifier,
                 const INotificationEvent& event, std::string& status)
{
    ser_pb_cmd(handle, command);
    Report report;
    for (unsigned short k = 0; k < kBlocks; ++k)
    {
        const bool ok = !stopRequested() && block(handle, image[k], k, report) != 0;
        report.give();
        auto show = [&status, notifier, &event, k, ok]
        {
            if (ok)
            {
                status = "Block OK Nr:" + std::to_string(k);
                std::printf(" Block OK Nr:%d\n", k);
            }
            else
            {
                status = "Block FAILED Nr:" + std::to_string(k);
                std::printf(" Block %d FAILED\n", k);
            }
            std::fflush(stdout);
            if (notifier != nullptr)
                notifier->notifyObservers(event);
        };
        if (!ok)
        {
            show();
            return 0;
        }
        report.hold(show);
    }
    report.give();
    return 1;
}

int sendCardBlock(uint32_t handle, unsigned char* data, unsigned short k, Report& report)
{
    return sendBlock(handle, data, kBlockSize, k, report);
}

int receiveCardBlock(uint32_t handle, unsigned char* data, unsigned short k, Report& report)
{
    unsigned short length = kBlockSize;
    return receiveBlock(handle, data, &length, &k, report) != 0 && length == kBlockSize ? 1 : 0;
}
} // namespace

int ser_pb_init(const char* port, uint32_t* handle)
{
    if (com_open(port, handle, kOpenFlags) != 0)
        return 0;

    const COM_CONFIG config =
        com_config_9600(kReadTimeoutMode, static_cast<uint32_t>(kReadTimeout.count()),
                        static_cast<uint32_t>(kReadTimeout.count()));

    int32_t rc = com_set_config(*handle, &config);
    if (rc == 0)
    {
        com_flush_in_buffer(*handle);
        com_flush_out_buffer(*handle);
        unsigned char scratch[kDrainSize];
        for (int i = 0; i < kDrainReads; ++i)
        {
            uint32_t count = kDrainSize;
            if (com_read(*handle, scratch, &count) != 0)
                break;
        }
        com_flush_in_buffer(*handle);
        rc = com_flush_out_buffer(*handle);
    }
    if (rc != 0)
    {
        com_close(*handle);
        return 0;
    }
    return 1;
}

int ser_pb_term(uint32_t handle)
{
    return com_close(handle) == 0 ? 1 : 0;
}

int ser_pb_cmd(uint32_t handle, const char* cmd)
{
    uint32_t count = static_cast<uint32_t>(std::strlen(cmd));
    return com_write(handle, cmd, &count) == 0 ? 1 : 0;
}

int ser_pb_tx_block(uint32_t handle, const unsigned char* data, unsigned short length,
                    unsigned short blockNo)
{
    Report none;
    return sendBlock(handle, data, length, blockNo, none);
}

int ser_pb_rx_block(uint32_t handle, unsigned char* buffer, unsigned short* length,
                    const unsigned short* blockNo)
{
    Report none;
    return receiveBlock(handle, buffer, length, blockNo, none);
}

int ser_pb_tx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status)
{
    return cardTransfer(handle, "RC\r", sendCardBlock, image, notifier, event, status);
}

int ser_pb_rx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status)
{
    // A short block is checked against whole-length CRCs: never over stale bytes.
    std::memset(image, 0, kBlocks * sizeof image[0]);
    return cardTransfer(handle, "TC\r", receiveCardBlock, image, notifier, event, status);
}

void ser_pb_watch_stop(const std::atomic<bool>* stop)
{
    tStop = stop;
}
