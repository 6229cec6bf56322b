/*
 * Exercises the FwBitSelector mask editor opened over a shown owner window. Each test builds the
 * editor with given AND and OR masks, then checks the eight use and Set/Clr boxes, the mask texts
 * and the masks handed back. A clear AND bit marks a used bit, and a used bit whose OR bit is set
 * shows an unchecked Set/Clr box. An unused bit shows a checked, disabled Set/Clr box. Further
 * tests pin layout, identifiers, font, button events, readability of disabled digits and placement
 * over the owner.
 */
#include <gui/IControlNotifier.hpp>
#include <gui/IMultiCellCanvas.hpp>
#include <gui/ITextFit.hpp>
#include <gui/IWindow.hpp>
#include <text/IStringConv.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include "fixtures/EventLog.hpp"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

// Passed to the constructor and used as the base for the child identifiers checked in the layout
// test.
constexpr unsigned long w = 15012;

// An owner window on the screen and a mask editor opened over it as the
// antenna-name part opens one: masks first, then initializePart.
struct Editor
{
    QWidget owner;
    std::unique_ptr<FwBitSelector> window;

    Editor(int andMask, int orMask)
    {
        owner.setGeometry(100, 80, 800, 500);
        owner.show();
        window =
            std::make_unique<FwBitSelector>(w, nullptr, &owner, FwBitSelector::defaultFramingSpec(),
                                            FwBitSelector::defaultStyle(), "Yagi high");
        // Notification is enabled so that the tests' EventLog receives mask and button events.
        window->enableNotification();
        window->setBitSelectorAndMask(andMask);
        window->setBitSelectorOrMask(orMask);
        window->initializePart();
    }
    FwBitSelectorImpl& impl() const { return window->impl(); }
    // use and setClr fetch a bit's boxes, for bits 0 to 7, through the implementation object.
    QCheckBox* use(int bit) const { return impl().useBox(bit); }
    QCheckBox* setClr(int bit) const { return impl().setClrBox(bit); }
    std::string andText() const { return impl().andMaskText()->text().toStdString(); }
    std::string orText() const { return impl().orMaskText()->text().toStdString(); }
};

TEST(FwBitSelector, DefaultMasksOpenWithNoUseBoxAndEverySetClrBoxSelectedAndDisabled)
{
    Editor e(0xff, 0x00);
    for (int bit = 0; bit < 8; ++bit)
    {
        SCOPED_TRACE(bit);
        EXPECT_FALSE(e.use(bit)->isChecked());
        EXPECT_TRUE(e.setClr(bit)->isChecked());
        EXPECT_FALSE(e.setClr(bit)->isEnabled());
    }
    EXPECT_EQ(e.andText(), IStringConv::hexText(0xff));
    EXPECT_EQ(e.orText(), IStringConv::hexText(0));
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0xff);
    EXPECT_EQ(e.window->getBitSelectorOrMask(), 0x00);
}

// The digit beside a disabled box is drawn well apart from the window's
// background, as a person reads it.
TEST(FwBitSelector, DisabledDigitsStayReadable)
{
    Editor e(0xff, 0x00);
    e.window->show();
    QCheckBox* box = e.setClr(3);
    ASSERT_FALSE(box->isEnabled());
    const QImage shot = box->grab().toImage();
    // Only pixels inside the box's text room, clipped to the grabbed image, are scanned, and the
    // darkest gray there stands for the digit.
    const QRect text = ITextFit::room(box) & shot.rect();
    const int background = qGray(box->palette().color(QPalette::Disabled, QPalette::Window).rgb());
    int darkest = 255;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    // The digit must be at least 80 gray levels darker than the disabled window background.
    EXPECT_GE(background - darkest, 80) << "digit " << darkest << " on " << background;
}

TEST(FwBitSelector, BoxesFollowTheMasksBitByBit)
{
    // AND 0x0F: bits 4 to 7 used; OR 0x50 within them: bits 4 and 6 set.
    Editor e(0x0f, 0x50);
    for (int bit = 0; bit < 8; ++bit)
    {
        SCOPED_TRACE(bit);
        EXPECT_EQ(e.use(bit)->isChecked(), bit >= 4);
        EXPECT_EQ(e.setClr(bit)->isEnabled(), bit >= 4);
        // Set/Clr is unchecked just where the OR bit is set, so bits 4 and 6 are unchecked and
        // bits 0 to 3 stay checked.
        EXPECT_EQ(e.setClr(bit)->isChecked(), bit != 4 && bit != 6);
    }
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0x0f);
    EXPECT_EQ(e.window->getBitSelectorOrMask(), 0x50);
}

TEST(FwBitSelector, CheckingAndUncheckingAUseBoxChangesTheAndMaskAtOnce)
{
    Editor e(0xff, 0x00);
    EventLog log(*e.window);

    e.use(3)->click();
    // Clicking use(3) clears 0x08 from the AND mask, turning 0xff into 0xf7. The text follows, bit
    // 3's Set/Clr box becomes enabled while bit 2's stays disabled, and one AND-mask event is
    // sent.
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0xf7);
    EXPECT_EQ(e.andText(), IStringConv::hexText(0xf7));
    EXPECT_TRUE(e.setClr(3)->isEnabled());
    EXPECT_FALSE(e.setClr(2)->isEnabled());
    EXPECT_EQ(log.count(FwBitSelector::bitSelectorAndMaskId), 1u);

    // Clearing "Set/Clr" sets the OR bit.
    e.setClr(3)->click();
    EXPECT_EQ(e.window->getBitSelectorOrMask(), 0x08);
    EXPECT_EQ(e.orText(), IStringConv::hexText(0x08));

    // Unused again: AND bit set, OR bit cleared, the box selected and disabled.
    e.use(3)->click();
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0xff);
    EXPECT_EQ(e.window->getBitSelectorOrMask(), 0x00);
    EXPECT_TRUE(e.setClr(3)->isChecked());
    EXPECT_FALSE(e.setClr(3)->isEnabled());
    EXPECT_EQ(e.andText(), IStringConv::hexText(0xff));
}

TEST(FwBitSelector, Bit7IsLeftmostAndTheIdentifiersFollowTheLayout)
{
    Editor e(0xff, 0x00);
    for (int bit = 0; bit < 7; ++bit)
    {
        // Bit numbers fall from left to right, and each Set/Clr box sits in its use box's column
        // on a lower row.
        EXPECT_GT(e.use(bit)->x(), e.use(bit + 1)->x());
        EXPECT_GT(e.setClr(bit)->x(), e.setClr(bit + 1)->x());
        EXPECT_EQ(e.use(bit)->x(), e.setClr(bit)->x());
        EXPECT_GT(e.setClr(bit)->y(), e.use(bit)->y());
    }
    EXPECT_EQ(e.use(7)->text(), "7");
    auto* grid = e.window->findChild<IMultiCellCanvas*>("CVBits");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(IWindow::id(grid), w + 1);
    // Grid cells and identifiers are pinned exactly, so any change to the layout must update these
    // values.
    EXPECT_EQ(grid->cellOf(e.use(7)), QPoint(3, 3));
    EXPECT_EQ(grid->cellOf(e.setClr(0)), QPoint(10, 5));
    EXPECT_EQ(grid->cellOf(e.window->findChild<QLabel*>("STThisBits2")), QPoint(11, 5));
    EXPECT_EQ(IWindow::id(e.use(7)), w + 2);
    EXPECT_EQ(IWindow::id(e.use(0)), w + 9);
    EXPECT_EQ(IWindow::id(e.setClr(7)), w + 11);
    EXPECT_EQ(IWindow::id(e.setClr(6)), w + 13);
    EXPECT_EQ(IWindow::id(e.setClr(0)), w + 19);
    EXPECT_EQ(IWindow::id(e.impl().okButton()), w + 26);
    EXPECT_EQ(IWindow::id(e.impl().cancelButton()), w + 27);
    // The client area carries the shared IWindow::clientId rather than an offset from w.
    EXPECT_EQ(IWindow::id(e.window->client()), IWindow::clientId);
    EXPECT_EQ(e.impl().okButton()->text(), "Ok");
    EXPECT_EQ(e.impl().cancelButton()->text(), "Cancel");
    EXPECT_EQ(e.window->findChild<QLabel*>("STSetClr")->text(), "Set/Clr");
    EXPECT_EQ(e.window->findChild<QLabel*>("STAndMask")->geometry(), QRect(190, 104, 66, 16));
    EXPECT_EQ(e.window->windowTitle(), "Yagi high");
    EXPECT_EQ(e.window->font().family(), "Arial");
    EXPECT_EQ(e.window->font().pointSize(), 10);
}

TEST(FwBitSelector, BitsAboveBit7AreHandedBackUnchanged)
{
    Editor e(0x1ff, 0x200);
    e.use(0)->click();
    // Bits above 7 have no boxes: clicking use(0) on AND 0x1ff clears only bit 0, giving 0x1fe,
    // and OR bit 0x200 is kept.
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0x1fe);
    EXPECT_EQ(e.window->getBitSelectorOrMask(), 0x200);
}

TEST(FwBitSelector, ButtonsOnlySignalAndTheWindowStaysOpen)
{
    Editor e(0xff, 0x00);
    e.window->show();
    EventLog log(*e.window);
    // OK and Cancel only send their click events, in click order; neither closes the window nor
    // changes the masks.
    e.impl().okButton()->click();
    e.impl().cancelButton()->click();
    ASSERT_EQ(log.ids.size(), 2u);
    EXPECT_EQ(log.ids[0], FwBitSelector::pBOkButtonClickEventId);
    EXPECT_EQ(log.ids[1], FwBitSelector::pBCancelButtonClickEventId);
    EXPECT_TRUE(e.window->isVisible());
    EXPECT_EQ(e.window->getBitSelectorAndMask(), 0xff);
}

TEST(FwBitSelector, OpensCentredOverItsOwnersWindow)
{
    Editor e(0xff, 0x00);
    const QRect frame = IWindow::rectangle(e.window.get());
    const QRect owner = IWindow::rectangle(&e.owner);
    // The frame must not stay at (30, 30). The sums left+right and top+bottom of frame and owner
    // may differ by at most 2, which puts the centres within one pixel.
    EXPECT_NE(frame.topLeft(), QPoint(30, 30));
    EXPECT_LE(std::abs((frame.left() + frame.right()) - (owner.left() + owner.right())), 2);
    EXPECT_LE(std::abs((frame.top() + frame.bottom()) - (owner.top() + owner.bottom())), 2);
}

} // namespace
