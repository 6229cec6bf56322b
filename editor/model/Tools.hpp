#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IStandardNotifier;
class ToolsImpl;

// Frame centring, the command-line test and the desktop, without a toolkit:
// windows are given as plain rectangles and the Qt layer moves the window to
// the rectangle that centerFrame answers.
class Tools
{
public:
    // A window rectangle by two corners in screen coordinates: (left, top) is
    // the position corner; right = left + width, bottom = top + height.
    struct Rect
    {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        int32_t width() const { return right - left; }
        int32_t height() const { return bottom - top; }
        bool operator==(const Rect&) const = default;
    };

    Tools();
    virtual ~Tools();

    // Signals IVBMiscellaneousIds::readyId through notifier().
    Tools& initializePart();
    virtual IStandardNotifier& notifier();

    // `frame` moved so that its centre lies on the centre of `reference`,
    // its size kept. A centre is the corner sum halved, truncated toward zero.
    virtual Rect centerFrame(const Rect& frame, const Rect& reference) const;

    // 1 when `arg` equals one of the program's arguments (the program path
    // at index 0 included), byte for byte; else 0.
    virtual int argAvail(const std::string& arg) const;

    // The desktop's rectangle, as the installed provider gives it (an empty
    // rectangle when none is installed).
    virtual Rect desktop() const;

    // The program's arguments as main received them, copied before any
    // toolkit removes its own options.
    static void setArguments(int argc, const char* const* argv);
    static void setArguments(std::vector<std::string> args);
    static const std::vector<std::string>& arguments();

    // Installed by the windowing layer.
    static void setDesktopProvider(std::function<Rect()> provider);

private:
    std::unique_ptr<ToolsImpl> impl_;
};
