/*
 * Keeps the program's arguments and the desktop provider in function-local statics, so every Tools
 * instance and the static setters see the same values. centerFrame does its centring sums in 64
 * bits and narrows only the moved corners back to 32 bits.
 */
#include <model/Tools.hpp>

#include <model/ToolsImpl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include <utility>

namespace
{

std::vector<std::string>& argumentStore()
{
    // Created on first use; empty until setArguments runs.
    static std::vector<std::string> args;
    return args;
}

std::function<Tools::Rect()>& desktopProvider()
{
    // Empty until setDesktopProvider installs one.
    static std::function<Tools::Rect()> provider;
    return provider;
}

// Half the sum, truncated toward zero, without overflow.
int64_t centre(int32_t a, int32_t b)
{
    // The 64-bit sum cannot overflow even for two INT32_MAX corners. Examples: centre(3, 6) is 4,
    // and centre(-3, 0) is -1.
    return (int64_t{a} + int64_t{b}) / 2;
}

} // namespace

Tools::Tools() : impl_(std::make_unique<ToolsImpl>())
{
    // The notifier exists before it is given this part.
    impl_->attachPart(*this);
}

Tools::~Tools() = default;

Tools& Tools::initializePart()
{
    notifier().notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

IStandardNotifier& Tools::notifier()
{
    return *impl_;
}

Tools::Rect Tools::centerFrame(const Rect& frame, const Rect& reference) const
{
    // Example: frame {0,0,100,50} with reference {0,0,1920,1080} gives dx = 960 - 50 = 910 and dy
    // = 540 - 25 = 515, so the result is {910,515,1010,565}.
    const int64_t dx = centre(reference.left, reference.right) - centre(frame.left, frame.right);
    const int64_t dy = centre(reference.top, reference.bottom) - centre(frame.top, frame.bottom);
    Rect moved;
    // The same offset is added to both corners, so width and height are kept.
    moved.left = static_cast<int32_t>(frame.left + dx);
    moved.top = static_cast<int32_t>(frame.top + dy);
    moved.right = static_cast<int32_t>(frame.right + dx);
    moved.bottom = static_cast<int32_t>(frame.bottom + dy);
    return moved;
}

int Tools::argAvail(const std::string& arg) const
{
    // A linear scan with exact string comparison.
    for (const auto& a : argumentStore())
        if (a == arg)
            return 1;
    return 0;
}

Tools::Rect Tools::desktop() const
{
    const auto& provider = desktopProvider();
    // With no provider installed, the result is an all-zero Rect.
    return provider ? provider() : Rect{};
}

void Tools::setArguments(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    // A null argv gives an empty list, and each null entry is stored as an empty string.
    for (int i = 0; argv && i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    setArguments(std::move(args));
}

void Tools::setArguments(std::vector<std::string> args)
{
    // Replaces any earlier list entirely.
    argumentStore() = std::move(args);
}

const std::vector<std::string>& Tools::arguments()
{
    return argumentStore();
}

void Tools::setDesktopProvider(std::function<Rect()> provider)
{
    desktopProvider() = std::move(provider);
}
