#pragma once

#include <functional>

// The bracket around the creation of a subpart. It names a connect step that
// runs once when the bracket closes (at the end of its scope or by close()),
// after everything created inside it; so nested brackets run their connect
// steps inner first. A bracket left by an exception runs no connect step.
//
//     void FrameImpl::createPage() {
//         if (page_) return;
//         IVBCreationBracket bracket([this] { connectPage(); });
//         page_ = new Page(...);   // may open brackets of its own
//     }                            // connectPage() runs here
class IVBCreationBracket
{
public:
    using Step = std::function<void()>;

    explicit IVBCreationBracket(Step connectStep = {});
    IVBCreationBracket(const IVBCreationBracket&) = delete;
    IVBCreationBracket& operator=(const IVBCreationBracket&) = delete;
    ~IVBCreationBracket() noexcept(false);

    // Closes the bracket now; later calls and the destructor do nothing.
    void close();
    bool isOpen() const { return open_; }

    // Brackets open on this thread.
    static int depth();

private:
    Step step_;
    int uncaught_;
    bool open_ = true;
};
