#pragma once

#include <gui/IFrameWindow.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>
#include <string>

class FwWaitImpl;

// The wait window: two lines, the wait text and the progress text, shown
// while a card is read or written. It centres itself when it becomes ready.
class FwWait : public IFrameWindow
{
    Q_OBJECT
public:
    static constexpr INotificationId sTWaitTextId = "FwWait::sTWaitTextId";
    static constexpr INotificationId sTProgressTextId = "FwWait::sTProgressTextId";

    FwWait(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
           const IFrameWindow::Style& style, const char* title);
    ~FwWait() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 380, 130); }
    // A fixed dialog frame without a close button, hidden.
    static IFrameWindow::Style defaultStyle();
    static const char* defaultTitle() { return "Please Wait"; }

    // Signals IVBMiscellaneousIds::readyId: the window centres itself.
    FwWait& initializePart();

    FwWait& setSTWaitText(const char* text);
    FwWait& setSTProgressText(const char* text);
    std::string getSTWaitText() const;
    std::string getSTProgressText() const;

private:
    std::unique_ptr<FwWaitImpl> impl_;
};
