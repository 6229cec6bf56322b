// The receiving end of one block on a BlockLine. It accepts or refuses the
// block as a reader of one character at a time would (120 ms read time-out,
// 100 ms pause after an empty poll, the 21st empty poll ends the block), with
// one more read after the 21st poll's pause: an STX up to 4.74 s after the
// start is taken, and likewise a character after the 21st empty poll
// anywhere in the block. It waits for each arrival and dates what it reads
// to the moment it reads it, with the polls laid out from the block's start:
// a late wake-up of its own (a wait for a core, a stop) counts as silence of
// the line by that delay, and nothing else moves a verdict. It answers as
// soon as the deciding character is read, and refuses for silence once the
// last arrival that counts has passed, or once the stop flag is set (nothing
// that came with the stop is taken). Whatever the line sends, the block
// ends within that reader's longest accepted block: 20 polls of 220 ms, then
// 120 ms for each character of the longest frame that fits (14 + 2 x
// capacity): 67.5 s for 256 bytes.
#pragma once
#include <model/BlockLine.hpp>

#include <chrono>
#include <cstdint>

class BlockReport;

class BlockReceiver
{
public:
    using Clock = BlockLine::Clock;

    BlockReceiver(BlockLine& line, unsigned char* buffer, unsigned short capacity,
                  unsigned short expected, BlockReport& report);

    // True when the block was accepted; stored() is then the bytes stored.
    bool run();
    unsigned short stored() const { return index_; }

    // The longest that a reader of one character at a time takes for a block
    // of `capacity` bytes that it accepts.
    static Clock::duration worstCase(unsigned capacity);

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
    uint32_t frameLeft() const;
    void take(unsigned char byte);
    void field(unsigned char byte);
    void reject() { state_ = State::Rejected; }
    void timedOut();

    BlockLine& line_;
    unsigned char* const buffer_;
    const unsigned short capacity_;
    const unsigned short expected_;
    BlockReport& report_;
    unsigned char chunk_[1024];
    State state_ = State::Stx;
    uint16_t value_ = 0;
    int digits_ = 0;
    uint16_t size_ = 0;
    uint16_t number_ = 0;
    unsigned short index_ = 0;
    int high_ = -1; // pending high nibble of a data byte
};
