#pragma once

#include <gui/IFrameWindow.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>

class FwBitSelectorImpl;

// The mask editor: one byte's AND mask and OR mask of an antenna entry, bit
// by bit in sixteen check boxes (bit 7 leftmost) and as two texts. It never
// closes itself and writes no mask anywhere: its creator reads the masks on
// "Ok" and closes it.
class FwBitSelector : public IFrameWindow
{
    Q_OBJECT
public:
    static constexpr INotificationId bitSelectorAndMaskId = "FwBitSelector::bitSelectorAndMaskId";
    static constexpr INotificationId bitSelectorOrMaskId = "FwBitSelector::bitSelectorOrMaskId";
    static constexpr INotificationId pBOkButtonClickEventId =
        "FwBitSelector::pBOkButtonClickEventId";
    static constexpr INotificationId pBCancelButtonClickEventId =
        "FwBitSelector::pBCancelButtonClickEventId";

    FwBitSelector(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                  const IFrameWindow::Style& style, const char* title);
    ~FwBitSelector() override;

    // The height of the client area that the layout is made for: the frame
    // of 165 pixels keeps 26 for its title and border.
    static constexpr int clientHeight = 139;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 414, 165); }
    static IFrameWindow::Style defaultStyle();
    static const char* defaultTitle() { return "FwBitSelector"; }

    // Signals IVBMiscellaneousIds::readyId: the window centres itself and
    // shows the masks in its boxes.
    FwBitSelector& initializePart();

    FwBitSelector& setBitSelectorAndMask(int mask);
    int getBitSelectorAndMask() const;
    FwBitSelector& setBitSelectorOrMask(int mask);
    int getBitSelectorOrMask() const;

    FwBitSelectorImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<FwBitSelectorImpl> impl_;
};
