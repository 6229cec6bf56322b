/*
 * Passes closures to the thread that built the poster, using a private QObject as the target of
 * queued invocations. A shared Gate guards that object with a mutex, so posting from other threads
 * cannot race destruction. Functions from poster() share the Gate, so after destruction they find
 * a null context and drop the closure.
 */
#include <gui/IWindowPoster.hpp>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <mutex>

struct IWindowPoster::Gate
{
    std::mutex lock;
    QObject* context = nullptr; // lives on the window thread; null once closed

    void post(Closure closure)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!context || !closure)
            return;
        // Queued: runs on the context's thread; dropped if the context dies first.
        QMetaObject::invokeMethod(context, std::move(closure), Qt::QueuedConnection);
    }
};

IWindowPoster::IWindowPoster() : gate_(std::make_shared<Gate>())
{
    // The QObject belongs to the constructing thread, which is where the queued closures later
    // run.
    gate_->context = new QObject;
}

IWindowPoster::~IWindowPoster()
{
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        context = gate_->context;
        gate_->context = nullptr;
    }
    delete context; // pending closures go with it
}

IWindowPoster::Poster IWindowPoster::poster() const
{
    std::shared_ptr<Gate> gate = gate_;
    return [gate](Closure closure) { gate->post(std::move(closure)); };
}

void IWindowPoster::post(Closure closure) const
{
    gate_->post(std::move(closure));
}

void IWindowPoster::drain() const
{
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        context = gate_->context;
    }
    if (context)
        QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}
