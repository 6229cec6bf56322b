// Drives a modal window the way a person does, with a deadline.
//
// A test that enters a modal loop (a dialog's exec, the program's run) starts
// a ModalDriver first. The driver polls the window thread until `step` reports
// that it has done its work; if that has not happened by the deadline, it
// calls `giveUp` (which must end the modal loop, e.g. reject the dialog or
// quit the application) and the test sees `timedOut()`. A one-shot timer that
// fires before the window is ready would otherwise leave the test hanging.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace support
{

class ModalDriver
{
public:
    // `step` returns true once it has done its work; it is called every
    // `interval` ms until then.
    ModalDriver(std::function<bool()> step, std::function<void()> giveUp, int deadlineMs = 30000,
                int interval = 20)
        : step_(std::move(step)), giveUp_(std::move(giveUp)), deadlineMs_(deadlineMs)
    {
        clock_.start();
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    bool done() const { return done_; }
    bool timedOut() const { return timedOut_; }

private:
    void tick()
    {
        if (done_ || timedOut_)
            return;
        if (step_())
        {
            done_ = true;
            timer_.stop();
            return;
        }
        if (clock_.elapsed() > deadlineMs_)
        {
            timedOut_ = true;
            timer_.stop();
            giveUp_();
        }
    }

    std::function<bool()> step_;
    std::function<void()> giveUp_;
    int deadlineMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool done_ = false;
    bool timedOut_ = false;
};

} // namespace support
