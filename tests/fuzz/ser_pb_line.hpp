// The peer's side of the pseudo-terminal: the bytes it sends, mutated on the
// way, each write kept with its times; and its reads of the editor's bytes.
#pragma once
#include "fuzz/ser_pb_common.hpp"
#include "fuzz/ser_pb_machine.hpp"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace serpb
{

struct Mutation
{
    enum Kind
    {
        change,
        drop,
        add,
        twice,
        silence
    } kind;
    std::size_t at; // index in the peer's byte stream
    unsigned char value;
};

// One write of the peer: characters [first, first + count) of all it sent,
// when the write began and returned, how long the kernel took then to hand a
// byte on (-1: not asked), and the receiving thread's core times after it.
struct Write
{
    std::size_t first = 0, count = 0;
    bool paced = false; // a burst at the wire's rate
    Time began{}, returned{};
    nanoseconds handover{-1};
    CoreTimes receiver{};
    Time sampled{};
    Time answered{}; // when the editor's answer to it came (STX: DLE)
};

// The peer's sending side: every byte of the frames passes the mutations in
// turn (noise does not); each write is kept with its times.
class Line
{
public:
    // `index`: where in the peer's stream it begins.
    Line(int fd, std::vector<Mutation> mutations, std::size_t index, const CoreClock* receiver,
         Handover* handover);

    // In one write; the kernel's handover time asked after it when `ask`.
    void put(const std::string& bytes, bool ask, bool noise = false);
    // At the wire's pace, in bursts, from when the line is free, the handover
    // asked after each; `after` gets
    // the characters written so far after each burst.
    void paced(const std::string& bytes, std::size_t burst,
               const std::function<void(std::size_t)>& after);
    // The editor answered the last write.
    void answered();
    // Sleeps until t.
    void sleepUntil(Time t);
    // A sleep or wait of the peer's ended `by` late.
    void woke(nanoseconds by);
    // How late `n` wake-ups may end in all: each as late as the peer's on
    // average, and one as late as its worst.
    nanoseconds lateWakes(int n) const;
    // Whether any byte sent so far differs from the peer's own.
    bool changed() const { return changed_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    const std::vector<Write>& writes() const { return writes_; }

private:
    std::string mutate(const std::string& bytes);
    void write(const std::string& out, bool ask, bool paced = false);

    int fd_;
    std::vector<Mutation> mutations_;
    const CoreClock* receiver_;
    Handover* handover_;
    std::size_t index_;
    bool changed_ = false;
    std::vector<unsigned char> bytes_;
    std::vector<Write> writes_;
    Time free_{}; // when the line is free
    nanoseconds lateSum_{0}, lateMost_{0};
    long wakes_ = 0;
};

// Reads one byte from the editor within the time; -1 otherwise.
// Its waits' wake-ups go to `timed`.
int readByte(int fd, const std::atomic<bool>& stop, nanoseconds within, Line* timed = nullptr);
// Reads until `want` comes; false after 6 s without a byte.
bool awaitByte(int fd, const std::atomic<bool>& stop, unsigned char want);

} // namespace serpb
