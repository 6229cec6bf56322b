// The hostile controller on the far end of the pseudo-terminal: sending a
// card block by block as planned, or receiving one; and the stops of the
// receiving thread.
#pragma once
#include "fixtures/SimController.hpp"
#include "fuzz/ser_pb_card_line.hpp"

#include <array>
#include <pthread.h>
#include <random>

namespace serpb
{

// A stop of the receiving thread (a signal whose handler sleeps) once
// `after` characters of a piece are written.
struct StopAt
{
    std::size_t after;
    milliseconds length;
};

// How the controller sends one block: noise and a wait before STX, the
// frame's pieces (each ending at a cut) and the pauses before them, at the
// wire's pace in bursts or each piece at once, and stops of the receiving
// thread in its pieces.
struct Plan
{
    milliseconds beforeStx{0};
    std::string noise;
    std::vector<std::size_t> cuts;
    std::vector<milliseconds> gaps; // before each piece (the first: after DLE)
    bool paced = false;
    std::size_t burst = 1;
    std::vector<StopAt> stops; // in the last piece
};

Plan plan(std::mt19937& rng);

// Installs the stops' handler for the process.
void handleStops();

// The controller sending its card ("TC\r"), block by block as planned.
class Sender
{
public:
    Sender(int fd, Line& line, const std::atomic<bool>& stop,
           const std::array<std::atomic<bool>, 8>& begun, pthread_t receiver);

    void card(const fixtures::SimController::Image& image, const std::vector<Plan>& plans);

private:
    bool block(const Plan& plan, const std::string& frame, std::size_t k);
    void piece(const Plan& plan, bool last, const std::string& chars);

    int fd_;
    Line& line_;
    const std::atomic<bool>& stop_;
    const std::array<std::atomic<bool>, 8>& begun_;
    pthread_t receiver_;
};

// The controller receiving a card ("RC\r"). Counts the blocks it accepted.
int receiveCard(int fd, Line& line, const fixtures::SimController::Image& card,
                const std::atomic<bool>& stop);

} // namespace serpb
