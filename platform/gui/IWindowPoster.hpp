#pragma once

#include <functional>
#include <memory>

class QObject;

// Hands closures from any thread to the window thread, in order. Each posted
// closure runs later on the thread that created the poster, unless the poster
// has been destroyed by then: then it is dropped. The function that poster()
// gives out may outlive the poster; posting through it then does nothing.
class IWindowPoster
{
public:
    using Closure = std::function<void()>;
    using Poster = std::function<void(Closure)>;

    IWindowPoster();
    IWindowPoster(const IWindowPoster&) = delete;
    IWindowPoster& operator=(const IWindowPoster&) = delete;
    ~IWindowPoster();

    Poster poster() const;
    void post(Closure closure) const;

    // Runs every closure posted so far (on the window thread).
    void drain() const;

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};
