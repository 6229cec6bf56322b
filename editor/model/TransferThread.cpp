/*
 * Runs one worker at a time; start and the destructor join the previous worker first.
 */
#include <model/TransferThread.hpp>

#include <utility>

TransferThread::~TransferThread()
{
    stop();
    join();
}

void TransferThread::start(Work work)
{
    join();
    stop_.store(false);
    thread_ = std::thread([this, work = std::move(work)] { work(stop_); });
}

void TransferThread::join()
{
    // Skipped on the worker's own thread, where join would throw.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}
