#include <model/ser_pb.hpp>

#include <model/BlockReceiver.hpp>
#include <model/BlockReport.hpp>
#include <model/CardLayout.hpp>
#include <model/crc16.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>
#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char DLE = 0x10;

constexpr uint32_t kOpenFlags = 0x0404 | COM_DENY_ALL; // exclusive: a second copy is refused
constexpr int kPolls = 20;
constexpr int kDrainReads = 11;
constexpr uint32_t kDrainSize = 512;
constexpr unsigned short kBlockSize = card::kBlockSize;
constexpr unsigned short kBlocks = card::kBlockCount;
constexpr uint8_t kReadTimeoutMode = 2; // what is there, or wait for the first byte

// The line's read time-out, and the sender's pause after an empty poll.
constexpr milliseconds kReadTimeout{120};
constexpr milliseconds kSenderPause{200};

thread_local const std::atomic<bool>* tStop = nullptr;

bool stopRequested()
{
    return tStop != nullptr && tStop->load();
}

// The block receiver's line on a port: the monotonic clock, the port's reads
// and byte writes, and the calling thread's stop flag. A wait that has a
// read time-out or more before it is the next read's own (it returns with
// the first character, or empty after the time-out: a hang-up is then that
// read's error); a shorter one waits for the port's arrival event.
class PortLine final : public BlockLine
{
public:
    explicit PortLine(uint32_t handle) : handle_(handle) {}

    Clock::time_point now() override { return Clock::now(); }
    bool wait(Clock::time_point until) override
    {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        if (left >= kReadTimeout)
            return true;
        if (!watching_)
            watching_ = com_set_event_mask(handle_, COM_EV_RXCHAR) == 0;
        uint16_t event = 0;
        COM_LINE_STATE lines{};
        return !watching_ ||
               com_wait_event(handle_, &event, &lines,
                              static_cast<uint32_t>(std::max(left.count(), 0L))) != COM_TIMEOUT;
    }
    int32_t read(unsigned char* buffer, uint32_t* count) override
    {
        return com_read(handle_, buffer, count);
    }
    void send(unsigned char byte) override { com_put_byte(handle_, byte); }
    bool stopped() override { return stopRequested(); }

private:
    const uint32_t handle_;
    bool watching_ = false; // the port reports arrivals
};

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
               unsigned short blockNo, BlockReport& report)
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
              unsigned short blockNo, BlockReport& report)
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
                report.say("[NAK:0x%02X]", byte);
            else
                report.say("[???:0x%02X]", byte);
            return 0;
        }
        if (rc != -1)
        {
            report.say("[ERR]");
            return 0;
        }
        report.give();
        yield_thread(static_cast<int32_t>(kSenderPause.count()));
        if (polls == 0)
        {
            report.say("[--]");
            return 0;
        }
        --polls;
    }
}

int receiveBlock(uint32_t handle, unsigned char* buffer, unsigned short* length,
                 const unsigned short* blockNo, BlockReport& report)
{
    PortLine line(handle);
    BlockReceiver receiver(line, buffer, *length, *blockNo, report);
    if (!receiver.run())
        return 0;
    *length = receiver.stored();
    return 1;
}

using Card = int (*)(uint32_t, unsigned char*, unsigned short, BlockReport&);

// Runs a card transfer: the command, then block by block until one fails.
// A good block is reported once the next one is under way.
int cardTransfer(uint32_t handle, const char* command, Card block,
                 unsigned char (*image)[kBlockSize], IStandardNotifier* notifier,
                 const INotificationEvent& event, std::string& status)
{
    ser_pb_cmd(handle, command);
    BlockReport report;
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

int sendCardBlock(uint32_t handle, unsigned char* data, unsigned short k, BlockReport& report)
{
    return sendBlock(handle, data, kBlockSize, k, report);
}

int receiveCardBlock(uint32_t handle, unsigned char* data, unsigned short k, BlockReport& report)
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
    BlockReport none;
    return sendBlock(handle, data, length, blockNo, none);
}

int ser_pb_rx_block(uint32_t handle, unsigned char* buffer, unsigned short* length,
                    const unsigned short* blockNo)
{
    BlockReport none;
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
