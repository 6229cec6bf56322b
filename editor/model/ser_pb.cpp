#include <model/ser_pb.hpp>

#include <model/CardLayout.hpp>
#include <model/crc16.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/IStandardNotifier.hpp>
#include <plinth/com_io.hpp>
#include <plinth/thread.hpp>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char NAK = 0x15;

constexpr uint32_t kOpenFlags = 0x0404 | COM_DENY_ALL; // exclusive: a second copy is refused
constexpr int kPolls = 20;
constexpr int32_t kSenderPauseMs = 200;
constexpr int32_t kReceiverPauseMs = 100;
constexpr int kDrainReads = 11;
constexpr uint32_t kDrainSize = 512;
constexpr unsigned short kBlockSize = card::kBlockSize;
constexpr unsigned short kBlocks = card::kBlockCount;
constexpr uint8_t kReadTimeoutMode = 2; // what is there, or wait for the first byte
constexpr uint32_t kLineTimeoutMs = 120;
// Whatever the line sends, a received block ends within this time.
constexpr std::chrono::seconds kBlockLimit{10};

thread_local const std::atomic<bool>* tStop = nullptr;

bool stopRequested()
{
    return tStop != nullptr && tStop->load();
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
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
               unsigned short blockNo)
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
    com_drain_out_buffer(handle);
}

using Card = int (*)(uint32_t, unsigned char*, unsigned short);

// Runs a card transfer: the command, then block by block until one fails.
int cardTransfer(uint32_t handle, const char* command, Card block,
                 unsigned char (*image)[kBlockSize], IStandardNotifier* notifier,
                 const INotificationEvent& event, std::string& status)
{
    ser_pb_cmd(handle, command);
    for (unsigned short k = 0; k < kBlocks; ++k)
    {
        const bool ok = !stopRequested() && block(handle, image[k], k) != 0;
        if (ok)
        {
            status = "Block OK Nr:" + std::to_string(k);
            say(" Block OK Nr:%d\n", k);
        }
        else
        {
            status = "Block FAILED Nr:" + std::to_string(k);
            say(" Block %d FAILED\n", k);
        }
        if (notifier != nullptr)
            notifier->notifyObservers(event);
        if (!ok)
            return 0;
    }
    return 1;
}

int sendBlock(uint32_t handle, unsigned char* data, unsigned short k)
{
    return ser_pb_tx_block(handle, data, kBlockSize, k);
}

int receiveBlock(uint32_t handle, unsigned char* data, unsigned short k)
{
    unsigned short length = kBlockSize;
    return ser_pb_rx_block(handle, data, &length, &k) != 0 && length == kBlockSize ? 1 : 0;
}
} // namespace

int ser_pb_init(const char* port, uint32_t* handle)
{
    if (com_open(port, handle, kOpenFlags) != 0)
        return 0;

    const COM_CONFIG config = com_config_9600(kReadTimeoutMode, kLineTimeoutMs, kLineTimeoutMs);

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
                sendFrame(handle, data, length, blockNo);
                waitingForDle = false;
                continue;
            }
            if (byte == DLE)
                return 1;
            if (byte >= 0x15 && byte <= 0x1B)
                say("[NAK:0x%02X]", byte);
            else
                say("[???:0x%02X]", byte);
            return 0;
        }
        if (rc != -1)
        {
            say("[ERR]");
            return 0;
        }
        yield_thread(kSenderPauseMs);
        if (polls == 0)
        {
            say("[--]");
            return 0;
        }
        --polls;
    }
}

int ser_pb_rx_block(uint32_t handle, unsigned char* buffer, unsigned short* length,
                    const unsigned short* blockNo)
{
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

    const unsigned short capacity = *length;
    const unsigned short expected = *blockNo;
    const auto deadline = std::chrono::steady_clock::now() + kBlockLimit;
    State state = State::Stx;
    int polls = kPolls;
    uint16_t value = 0;
    int digits = 0;
    uint16_t size = 0;
    uint16_t number = 0;
    unsigned short index = 0;
    int high = -1; // pending high nibble of a data byte

    while (state != State::Accepted && state != State::Rejected)
    {
        if (stopRequested())
        {
            state = State::Rejected;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            say(" Block Fail Nr:%d timeout\n", expected);
            state = State::Rejected;
            break;
        }
        unsigned char byte = 0;
        const int32_t rc = com_get_byte(handle, &byte);
        if (rc == -1)
        {
            yield_thread(kReceiverPauseMs);
            if (polls == 0)
            {
                say(" Block Fail Nr:%d timeout\n", expected);
                state = State::Rejected;
            }
            else
                --polls;
            continue;
        }
        if (rc != 0)
        {
            say(" Block Fail Nr:%d rc:0x%08X\n", expected, static_cast<unsigned>(rc));
            state = State::Rejected;
            continue;
        }

        switch (state)
        {
        case State::Stx:
            if (byte == STX)
            {
                com_put_byte(handle, DLE);
                state = State::Length;
            }
            break;
        case State::Length:
        case State::Number:
        case State::Crc:
            value = static_cast<uint16_t>((value << 4) | (byte & 0x0F));
            if (++digits < 4)
                break;
            digits = 0;
            if (state == State::Length)
            {
                size = value;
                if (size > capacity)
                {
                    say(" Block Fail Nr:%d size:%d / buffer:%d\n", expected, size, capacity);
                    state = State::Rejected;
                }
                else
                    state = State::Number;
            }
            else if (state == State::Number)
            {
                number = value;
                if (number != expected)
                {
                    say(" Block Fail Nr:%d nr:%d / expected:%d\n", expected, number, expected);
                    state = State::Rejected;
                }
                else
                    state = State::Data;
            }
            else if (value == crc16(0, buffer, size))
            {
                com_put_byte(handle, DLE);
                state = State::Accepted;
            }
            else
            {
                say(" Block CRC Fail Nr:%d\n", number);
                state = State::Rejected;
            }
            value = 0;
            break;
        case State::Data:
            if (byte == ETX)
            {
                state = State::Crc;
                break;
            }
            if (high < 0)
            {
                high = byte & 0x0F;
                break;
            }
            if (index >= size)
            {
                say(" Block Fail Nr:%d size:%d / index:%d\n", number, size, index);
                state = State::Rejected;
                break;
            }
            buffer[index++] = static_cast<unsigned char>((high << 4) | (byte & 0x0F));
            high = -1;
            break;
        case State::Accepted:
        case State::Rejected:
            break;
        }
    }

    if (state == State::Accepted)
    {
        *length = index;
        return 1;
    }
    com_put_byte(handle, NAK);
    return 0;
}

int ser_pb_tx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status)
{
    return cardTransfer(handle, "RC\r", sendBlock, image, notifier, event, status);
}

int ser_pb_rx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status)
{
    // A short block is checked against whole-length CRCs: never over stale bytes.
    std::memset(image, 0, kBlocks * sizeof image[0]);
    return cardTransfer(handle, "TC\r", receiveBlock, image, notifier, event, status);
}

void ser_pb_watch_stop(const std::atomic<bool>* stop)
{
    tStop = stop;
}
