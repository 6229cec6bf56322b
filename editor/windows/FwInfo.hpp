#pragma once

#include <gui/IFrameWindow.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>
#include <string>

class FwInfoImpl;

// The message window: one line of text and "OK", which hides the window.
// Created hidden; it centres itself when it becomes ready.
class FwInfo : public IFrameWindow
{
    Q_OBJECT
public:
    static constexpr INotificationId sTWaitTextId = "FwInfo::sTWaitTextId";
    static constexpr INotificationId pBOKButtonClickEventId = "FwInfo::pBOKButtonClickEventId";

    FwInfo(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
           const IFrameWindow::Style& style, const char* title);
    ~FwInfo() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 380, 120); }
    // A fixed dialog frame, hidden.
    static IFrameWindow::Style defaultStyle();
    static const char* defaultTitle() { return "Info"; }

    FwInfo& initializePart();

    FwInfo& setSTWaitText(const char* text);
    std::string getSTWaitText() const;

private:
    std::unique_ptr<FwInfoImpl> impl_;
};
