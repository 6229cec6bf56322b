/*
 * Frame window of the message box. The constructor hands it to FwInfoImpl, which builds its text
 * and OK button, and the text accessors go through that impl's message label.
 */
#include <windows/FwInfo.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/Latin1.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwInfoImpl.hpp>

#include <QLabel>

FwInfo::FwInfo(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
               const IFrameWindow::Style& style, const char* title)
    : IFrameWindow(id, parent, owner, rect, style, title), impl_(std::make_unique<FwInfoImpl>())
{
    impl_->attachPart(*this);
}

FwInfo::~FwInfo()
{
    impl_.reset();
}

IFrameWindow::Style FwInfo::defaultStyle()
{
    return IFrameWindow::dialogStyle(true);
}

FwInfo& FwInfo::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

FwInfo& FwInfo::setSTWaitText(const char* text)
{
    // A null pointer is shown as an empty text, and the text is set through the label's notifier.
    IControlNotifier::of(impl_->messageText()).setText(Latin1::toQt(text ? text : ""));
    return *this;
}

std::string FwInfo::getSTWaitText() const
{
    // The label's text is turned back into the Latin-1 string used by the char-based interface.
    return Latin1::fromQt(impl_->messageText()->text());
}
