// The report of a finished block, held until the next block has the line
// busy (or ends): the block goes out first. Diagnostics come after it.
#pragma once
#include <functional>
#include <utility>

class BlockReport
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
    // A diagnostic on standard output, after the held report.
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::function<void()> held_;
};
