/*
 * Forwards the wait window's text properties to the two labels that FwWaitImpl builds, converting
 * between Latin-1 std::string and QString. A text is set through the label's IControlNotifier, so
 * observers hear of the change. The helper is created and attached in the constructor, once the
 * frame itself exists.
 */
#include <windows/FwWait.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/Latin1.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwWaitImpl.hpp>

#include <QLabel>

FwWait::FwWait(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
               const IFrameWindow::Style& style, const char* title)
    : IFrameWindow(id, parent, owner, rect, style, title), impl_(std::make_unique<FwWaitImpl>())
{
    impl_->attachPart(*this);
}

FwWait::~FwWait()
{
    // Released in the body, while the IFrameWindow base is still alive, so the helper detaches its
    // connections from a live part.
    impl_.reset();
}

IFrameWindow::Style FwWait::defaultStyle()
{
    return IFrameWindow::dialogStyle(false);
}

FwWait& FwWait::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

FwWait& FwWait::setSTWaitText(const char* text)
{
    // A null text is shown as an empty line.
    IControlNotifier::of(impl_->waitText()).setText(Latin1::toQt(text ? text : ""));
    return *this;
}

FwWait& FwWait::setSTProgressText(const char* text)
{
    IControlNotifier::of(impl_->progressText()).setText(Latin1::toQt(text ? text : ""));
    return *this;
}

std::string FwWait::getSTWaitText() const
{
    return Latin1::fromQt(impl_->waitText()->text());
}

std::string FwWait::getSTProgressText() const
{
    return Latin1::fromQt(impl_->progressText()->text());
}
