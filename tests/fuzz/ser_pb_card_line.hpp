// The controller's side of the pseudo-terminal: the bytes it sends, mutated
// on the way and kept; and its reads of the editor's bytes.
#pragma once
#include "fuzz/ser_pb_common.hpp"
#include "fuzz/ser_pb_mutation.hpp"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace serpb
{

// The controller's sending side: every byte of the frames passes the
// mutations in turn (noise does not).
class Line
{
public:
    Line(int fd, std::vector<Mutation> mutations);

    // In one write.
    void put(const std::string& bytes, bool noise = false);
    // At the wire's pace, in bursts, from when the line is free; `after`
    // gets the characters written so far after each burst.
    void paced(const std::string& bytes, std::size_t burst,
               const std::function<void(std::size_t)>& after);
    // Whether any byte sent so far differs from the controller's own.
    bool changed() const { return changed_; }
    // Everything written, in order.
    const std::string& bytes() const { return bytes_; }

private:
    void write(const std::string& out);

    int fd_;
    std::vector<Mutation> mutations_;
    std::size_t index_ = 0;
    bool changed_ = false;
    std::string bytes_;
    Time free_{}; // when the line is free
};

// Reads one byte from the editor within the time; -1 otherwise.
int readByte(int fd, const std::atomic<bool>& stop, nanoseconds within);
// Reads until `want` comes; false after 6 s without a byte.
bool awaitByte(int fd, const std::atomic<bool>& stop, unsigned char want);

} // namespace serpb
