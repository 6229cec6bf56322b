// The thread object of the card transfers: runs one function at a time on a
// thread of its own, with a stop flag that the function watches.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

class TransferThread
{
public:
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    TransferThread() = default;
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;
    // Stops and joins a running function.
    ~TransferThread();

    // Joins the previous function (which must have ended or be ending) and
    // runs `work` on a new thread with the stop flag cleared.
    void start(Work work);
    // Asks the running function to stop.
    void stop() { stop_.store(true); }
    const std::atomic<bool>& stopFlag() const { return stop_; }
    // Waits for the function to return.
    void join();
    bool joinable() const { return thread_.joinable(); }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
