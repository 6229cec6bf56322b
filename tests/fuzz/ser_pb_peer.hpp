// The hostile controller on the far end of the pseudo-terminal: sending a
// card block by block as planned, or receiving one.
#pragma once
#include "fixtures/SimController.hpp"
#include "fuzz/ser_pb_line.hpp"
#include "fuzz/ser_pb_plan.hpp"

#include <array>
#include <optional>

namespace serpb
{

// The controller sending its card ("TC\r"), block by block as planned. It
// aims its waits at the reader's empty reads, reckoned from what it has sent.
class Sender
{
public:
    Sender(int fd, Line& line, const std::atomic<bool>& stop,
           const std::array<std::atomic<int64_t>, 8>& starts, pthread_t receiver,
           std::deque<Stop>& stops, unsigned seed);

    // Blocks [first, 8).
    void card(const fixtures::SimController::Image& image, const std::vector<Plan>& plans,
              std::size_t first);

private:
    bool block(const Plan& plan, const std::string& frame, std::size_t k);
    bool begun(std::size_t k);
    bool trickle(const Plan& plan);
    bool quietFor(milliseconds span);
    void follow();
    void wait(const Gap& g, int target, std::size_t left);
    void piece(const Plan& plan, std::size_t i, const std::string& chars);

    int fd_;
    Line& line_;
    const std::atomic<bool>& stop_;
    const std::array<std::atomic<int64_t>, 8>& starts_;
    pthread_t receiver_;
    std::deque<Stop>& stops_;
    std::mt19937 rng_;
    std::optional<Reader> model_;
    std::size_t fed_ = 0;
    unsigned stopped_ = 0; // the plan's stops made so far
};

// The controller receiving a card ("RC\r"), blocks [first, 8). Counts the
// blocks it accepted.
int receiveCard(int fd, Line& line, const fixtures::SimController::Image& card, int first,
                const std::atomic<bool>& stop);

} // namespace serpb
