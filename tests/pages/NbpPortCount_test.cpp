/*
 * Tests the NbpPortCount page: a port count spin button and, for each of four ports, a title
 * field, high and low address fields, high and low channel spin buttons and a 16-bit check box,
 * all bound to KT840TypeLogic values. The Page3 fixture builds the controls and gives lookups by
 * object name, turning a port number into names such as "CB16Bit3" or "EFAddr3h". Tests cover
 * layout and focus order, ranges and entry limits, and the 16-bit box enabling the high-byte
 * controls. They also cover key-by-key writes to the model and refresh from a new or changed
 * object without write-back. Further cases are Return in a spin button storing nothing and the
 * model staying usable after the page is destroyed.
 */
#include <pages/NbpPortCount.hpp>

#include "PageTestSupport.hpp"

#include <gui/IEntryLimit.hpp>
#include <gui/INumericSpinButton.hpp>
#include <model/KT840TypeLogic.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace pagetest;

constexpr unsigned long W = 15005;

struct Page3 : PageFixture<NbpPortCount, W>
{
    Page3() { page->initializePart(); }
    QLineEdit* field(const std::string& name) { return child<QLineEdit>(page, name.c_str()); }
    QSpinBox* spin(const std::string& name) { return child<QSpinBox>(page, name.c_str()); }
    QCheckBox* box(int port)
    {
        return child<QCheckBox>(page, ("CB16Bit" + std::to_string(port)).c_str());
    }
    // The "h" suffix selects a port's high-byte control; these are the controls the port's 16-bit
    // box enables and disables.
    QLineEdit* highAddress(int port) { return field("EFAddr" + std::to_string(port) + "h"); }
    QSpinBox* highChannel(int port) { return spin("SBChannel" + std::to_string(port) + "h"); }
};

TEST_F(Page3, ControlsAsDesigned)
{
    // The rows are listed in identifier order, from 1 to 40; the focus-chain walk below depends on
    // that order.
    const ControlRow rows[] = {
        {"STHeading",
         1,
         {30, 30, 750, 120},
         "Configure name, address and count of Control Ports",
         16},
        {"GBPorts", 2, {30, 150, 750, 190}, "", 0},
        {"SBPortCount", 3, {161, 227, 45, 30}, "1", 14},
        {"STPortCount", 4, {49, 230, 106, 24}, "Port Count:", 16},
        {"EFTitle1", 5, {281, 194, 55, 29}, "A1", 14},
        {"STPort1", 6, {226, 197, 51, 22}, "Port 1", 14},
        {"STPort2", 7, {226, 231, 51, 22}, "Port 2", 14},
        {"STPort3", 8, {226, 264, 51, 22}, "Port 3", 14},
        {"STPort4", 9, {226, 292, 51, 22}, "Port 4", 14},
        {"EFTitle2", 10, {281, 226, 55, 29}, "A2", 14},
        {"EFTitle3", 11, {281, 258, 55, 29}, "A3", 14},
        {"EFTitle4", 12, {281, 290, 55, 29}, "A4", 14},
        {"SBChannel1h", 13, {365, 193, 45, 30}, "0", 14},
        {"STChannel", 14, {359, 164, 103, 22}, "Channel H/L", 14},
        {"STDollar1", 15, {509, 197, 11, 22}, "$", 14},
        {"EFAddr1h", 16, {522, 194, 55, 29}, "FF", 14},
        {"STTitle", 17, {290, 164, 36, 22}, "Title", 14},
        {"STAddr", 18, {538, 164, 75, 22}, "Addr H/L", 14},
        {"SBChannel2h", 19, {365, 225, 45, 30}, "0", 14},
        {"SBChannel3h", 20, {365, 257, 45, 30}, "0", 14},
        {"SBChannel4h", 21, {365, 289, 45, 30}, "0", 14},
        {"EFAddr2h", 22, {522, 226, 55, 29}, "FF", 14},
        {"EFAddr3h", 23, {522, 258, 55, 29}, "FF", 14},
        {"EFAddr4h", 24, {522, 290, 55, 29}, "FF", 14},
        {"STDollar2", 25, {509, 229, 11, 22}, "$", 14},
        {"STDollar3", 26, {509, 261, 11, 22}, "$", 14},
        {"STDollar4", 27, {509, 293, 11, 22}, "$", 14},
        {"ST16Bit", 28, {684, 164, 49, 22}, "16 Bit", 14},
        {"CB16Bit1", 29, {683, 202, 68, 18}, "enable", 0},
        {"CB16Bit2", 30, {683, 235, 68, 18}, "enable", 0},
        {"CB16Bit3", 31, {683, 267, 68, 18}, "enable", 0},
        {"CB16Bit4", 32, {683, 299, 68, 18}, "enable", 0},
        {"SBChannel1l", 33, {417, 193, 45, 30}, "0", 14},
        {"EFAddr1l", 34, {584, 194, 55, 29}, "FF", 14},
        {"EFAddr2l", 35, {584, 226, 55, 29}, "FF", 14},
        {"EFAddr3l", 36, {584, 258, 55, 29}, "FF", 14},
        {"EFAddr4l", 37, {584, 290, 55, 29}, "FF", 14},
        {"SBChannel2l", 38, {417, 225, 45, 30}, "0", 14},
        {"SBChannel3l", 39, {417, 257, 45, 30}, "0", 14},
        {"SBChannel4l", 40, {417, 289, 45, 30}, "0", 14},
    };
    expectLayout(page, W, rows);
    // Created in the order of the identifiers: the focus chain follows it.
    QWidget* w = child(page, "STHeading");
    // Starting at the heading, each step of the focus chain must land on the next row's control,
    // so creation order, identifier order and tab order all match.
    for (const ControlRow& r : rows)
    {
        EXPECT_EQ(w, child(page, r.name)) << r.name;
        w = w->nextInFocusChain();
        while (w->parentWidget() != page) // a spin button's own line edit
            w = w->nextInFocusChain();
    }
    // Forty rows and forty direct children means no control other than those listed sits directly
    // on the page.
    EXPECT_EQ(page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 40);
}

TEST_F(Page3, RangesLimitsAndColours)
{
    EXPECT_EQ(spin("SBPortCount")->minimum(), 1);
    EXPECT_EQ(spin("SBPortCount")->maximum(), 4);
    // The port count spin button must be an INumericSpinButton; the channel loop below casts its
    // spin buttons to that type as well.
    EXPECT_NE(qobject_cast<INumericSpinButton*>(spin("SBPortCount")), nullptr);
    for (int p = 1; p <= 4; ++p)
    {
        const std::string n = std::to_string(p);
        // Every channel spin button, high or low, allows only 0 or 1.
        for (QSpinBox* s : {spin("SBChannel" + n + "h"), spin("SBChannel" + n + "l")})
        {
            EXPECT_EQ(s->minimum(), 0);
            EXPECT_EQ(s->maximum(), 1);
            EXPECT_EQ(static_cast<INumericSpinButton*>(s)->limit(), 1u);
        }
        for (QLineEdit* e :
             {field("EFTitle" + n), field("EFAddr" + n + "h"), field("EFAddr" + n + "l")})
            EXPECT_EQ(IEntryLimit::limitOf(e), 2);
    }
    QLineEdit* title = field("EFTitle1");
    QTest::keyClicks(title, "x"); // "A1" fills the limit already
    EXPECT_EQ(title->text(), "A1");
    title->clear();
    // Typing three keys into the emptied field keeps only the first two.
    QTest::keyClicks(title, "xyz");
    EXPECT_EQ(title->text(), "xy");
    // All spin buttons share the same base colour, while background auto-fill differs between the
    // two high channel spin buttons checked below.
    const QColor controls = spin("SBChannel3l")->palette().color(QPalette::Base);
    EXPECT_EQ(spin("SBChannel3h")->palette().color(QPalette::Base), controls);
    EXPECT_EQ(spin("SBPortCount")->palette().color(QPalette::Base), controls);
    EXPECT_FALSE(spin("SBChannel2h")->autoFillBackground());
    EXPECT_TRUE(spin("SBChannel4h")->autoFillBackground());
}

TEST_F(Page3, BeforeTheObjectHighByteControlsAreDisabledAndEditsStayOnThePage)
{
    for (int p = 1; p <= 4; ++p)
    {
        EXPECT_FALSE(box(p)->isChecked());
        // With every 16-bit box unchecked, both high-byte controls of each port start disabled;
        // the title, low-byte controls and the box itself stay enabled.
        EXPECT_FALSE(ownEnabled(highAddress(p))) << p;
        EXPECT_FALSE(ownEnabled(highChannel(p))) << p;
        const std::string n = std::to_string(p);
        for (QWidget* w :
             {static_cast<QWidget*>(field("EFTitle" + n)),
              static_cast<QWidget*>(field("EFAddr" + n + "l")),
              static_cast<QWidget*>(spin("SBChannel" + n + "l")), static_cast<QWidget*>(box(p))})
            EXPECT_TRUE(ownEnabled(w));
    }
    EXPECT_TRUE(ownEnabled(spin("SBPortCount")));
    EXPECT_EQ(page->getKT840TypeLogic(), nullptr);

    QTest::mouseClick(box(2), Qt::LeftButton); // the control bindings work without an object
    EXPECT_TRUE(ownEnabled(highAddress(2)));
    EXPECT_TRUE(ownEnabled(highChannel(2)));
    // With no object, an edit stays in the field: no model event fires and the model's title is
    // unchanged.
    field("EFTitle2")->setText("zz");
    EXPECT_TRUE(modelEvents.ids.empty());
    EXPECT_EQ(model.antTitle2(), "");
}

TEST_F(Page3, SixteenBitBoxWritesItsFlagThenEnablesTheHighByteControls)
{
    page->setKT840TypeLogic(&model);
    std::vector<std::string> order;
    // Three observers append to one list, so the test can check the order of the model flag
    // notification and the two enabled-state notifications of port 3.
    IVBConnection flag([&] { order.push_back("flag"); });
    flag.attach(model, KT840TypeLogic::ant2Byte3Id);
    IVBConnection address([&] { order.push_back("address"); });
    address.attach(IControlNotifier::of(highAddress(3)), IControlNotifier::enabledId);
    IVBConnection channel([&] { order.push_back("channel"); });
    channel.attach(IControlNotifier::of(highChannel(3)), IControlNotifier::enabledId);
    // These programmatic edits reach the model even though the controls are still disabled, giving
    // the values checked after the box is cleared.
    highAddress(3)->setText("1c");
    highChannel(3)->setValue(1);

    QTest::mouseClick(box(3), Qt::LeftButton);
    EXPECT_EQ(model.isAnt2Byte3(), 1);
    // The flag is written to the object before either high-byte control is enabled.
    EXPECT_EQ(order, (std::vector<std::string>{"flag", "address", "channel"}));
    EXPECT_EQ(modelEvents.count("KT840TypeLogic::ant2Byte3"), 1u);
    EXPECT_TRUE(ownEnabled(highAddress(3)));
    EXPECT_TRUE(ownEnabled(highChannel(3)));
    EXPECT_FALSE(ownEnabled(highAddress(4)));

    // Clearing the box disables the high-byte controls again but keeps their values, both in the
    // field and in the model.
    QTest::mouseClick(box(3), Qt::LeftButton);
    EXPECT_EQ(model.isAnt2Byte3(), 0);
    EXPECT_FALSE(ownEnabled(highAddress(3)));
    EXPECT_FALSE(ownEnabled(highChannel(3)));
    EXPECT_EQ(highAddress(3)->text(), "1c");
    EXPECT_EQ(model.antAdr3h(), "1c");
    EXPECT_EQ(model.antCh3h(), 1);
}

TEST_F(Page3, TypingReachesTheModelKeyByKeyUnchanged)
{
    page->setKT840TypeLogic(&model);
    std::vector<std::string> stored;
    // The observer records the stored value at each notification, so the test sees one write per
    // key.
    IVBConnection low([&] { stored.push_back(model.antAdr1l()); });
    low.attach(model, KT840TypeLogic::antAdr1lId);
    QLineEdit* lowAddress = field("EFAddr1l");
    ASSERT_EQ(lowAddress->text(), ""); // the object's value
    QTest::keyClicks(lowAddress, "7e");
    EXPECT_EQ(stored, (std::vector<std::string>{"7", "7e"})); // one digit, then two
    EXPECT_EQ(lowAddress->text(), "7e"); // no upper case, no prefix, not rewritten
    lowAddress->setText("17e");          // more than the card's address byte holds: refused
    EXPECT_EQ(model.antAdr1l(), "7e");
    // Finishing the edit puts the stored "7e" back into the field, replacing the refused "17e".
    emit lowAddress->editingFinished();
    EXPECT_EQ(lowAddress->text(), "7e");

    QLineEdit* title = field("EFTitle4");
    QTest::keyClicks(title, "b ");
    EXPECT_EQ(model.antTitle4(), "b ");
    spin("SBPortCount")->setValue(3);
    EXPECT_EQ(model.portCount(), 3);
    // Setting the low channel writes only the low value; the high channel of the same port stays
    // 0.
    spin("SBChannel2l")->setValue(1);
    EXPECT_EQ(model.antCh2l(), 1);
    EXPECT_EQ(model.antCh2h(), 0);
    // The port count enables nothing: port 4 stays editable.
    spin("SBPortCount")->setValue(1);
    EXPECT_TRUE(ownEnabled(field("EFTitle4")));
    EXPECT_TRUE(ownEnabled(box(4)));
}

TEST_F(Page3, ObjectValuesReachTheControlsAndNothingIsWrittenBack)
{
    // The model is filled before the page gets it, and its events are then cleared, so any event
    // after attaching would be a write-back.
    model.setPortCount(2);
    model.setAntTitle1("M1");
    // A non-zero value such as 5 sets the flag, so port 2's box shows checked.
    model.enableAnt2Byte2(5);
    model.setAntCh2h(1);
    model.setAntAdr2h("3a");
    model.setAntAdr4l("x");
    model.setAntCh1l(7); // more than the spin button holds
    modelEvents.clear();

    page->setKT840TypeLogic(&model);
    EXPECT_TRUE(modelEvents.ids.empty());
    EXPECT_EQ(spin("SBPortCount")->value(), 2);
    EXPECT_EQ(field("EFTitle1")->text(), "M1");
    EXPECT_EQ(field("EFTitle2")->text(), "");
    EXPECT_TRUE(box(2)->isChecked());
    EXPECT_TRUE(ownEnabled(highAddress(2)));
    EXPECT_TRUE(ownEnabled(highChannel(2)));
    EXPECT_FALSE(ownEnabled(highAddress(1)));
    EXPECT_EQ(highChannel(2)->value(), 1);
    EXPECT_EQ(highAddress(2)->text(), "3a");
    EXPECT_EQ(field("EFAddr4l")->text(), "x");
    // The spin button shows 7 clamped to its maximum of 1, yet the refresh does not store that 1
    // in the model.
    EXPECT_EQ(spin("SBChannel1l")->value(), 1);
    EXPECT_EQ(model.antCh1l(), 7); // kept until the user changes the control

    // A change of the object while the row is disabled shows in the control.
    model.setAntAdr1h("c0");
    // The disabled high address of port 1 still follows the object.
    EXPECT_EQ(highAddress(1)->text(), "c0");
    // Clearing the flag from the object side unchecks the box and disables port 2's high channel.
    model.enableAnt2Byte2(0);
    EXPECT_FALSE(box(2)->isChecked());
    EXPECT_FALSE(ownEnabled(highChannel(2)));

    // A second object: every control refreshes from it.
    KT840TypeLogic other;
    other.enableNotification();
    other.enableAnt2Byte4(1);
    other.setAntTitle3("Q3");
    page->setKT840TypeLogic(&other);
    // Every control refreshes from the second object, so port 1's title, set only on the first
    // object, is no longer shown.
    EXPECT_EQ(field("EFTitle1")->text(), "");
    EXPECT_EQ(field("EFTitle3")->text(), "Q3");
    EXPECT_EQ(spin("SBPortCount")->value(), 1); // 0 does not fit: the spin button's lowest
    EXPECT_TRUE(ownEnabled(highAddress(4)));
    // The second object's port 2 flag is not set, so port 2's high-byte controls are disabled
    // again.
    EXPECT_FALSE(ownEnabled(highAddress(2)));
    field("EFTitle3")->setText("R3");
    // After the switch, edits reach only the new object, and the first object keeps its old title.
    EXPECT_EQ(other.antTitle3(), "R3");
    EXPECT_EQ(model.antTitle3(), "");
    // The page is left without an object before the local other goes out of scope, while the
    // fixture's page still exists.
    page->setKT840TypeLogic(nullptr);
}

// A spin button stores only a value the user changed: Return signals the
// shown value again, and a card value beyond its range is shown clamped.
TEST_F(Page3, ReturnInASpinButtonStoresNothing)
{
    // Each value here lies outside its spin button's range: 0 is below the port count minimum of
    // 1, and 2, 255 and -1 fall outside 0 to 1.
    model.setPortCount(0);
    model.enableAnt2Byte1(1).enableAnt2Byte2(1).enableAnt2Byte3(1).enableAnt2Byte4(1);
    model.setAntCh1l(2).setAntCh2h(255).setAntCh3l(-1).setAntCh4h(1);
    page->setKT840TypeLogic(&model);
    // Making the top window active lets setFocus and the simulated key presses reach the spin
    // buttons.
    QApplication::setActiveWindow(&top);
    const QList<QSpinBox*> spins = page->findChildren<QSpinBox*>();
    // Nine spin buttons: the port count plus a high and a low channel for each of four ports.
    ASSERT_EQ(spins.size(), 9u);
    modelEvents.clear();
    // Return and Enter are pressed on each spin button; none of them may store the clamped value
    // it shows.
    for (QSpinBox* s : spins)
    {
        SCOPED_TRACE(s->objectName().toStdString());
        ASSERT_TRUE(s->isEnabled());
        s->setFocus();
        QTest::keyClick(s, Qt::Key_Return);
        QTest::keyClick(s, Qt::Key_Enter);
    }
    EXPECT_TRUE(modelEvents.ids.empty());
    EXPECT_EQ(model.portCount(), 0);
    EXPECT_EQ(model.antCh1l(), 2);
    EXPECT_EQ(model.antCh2h(), 255);
    EXPECT_EQ(model.antCh3l(), -1);

    // A change is stored, also back to the value first shown.
    QSpinBox* count = spin("SBPortCount");
    // The port count shows 1 (0 clamped), so Up stores 2 and Down stores 1, even though 1 was the
    // value first shown.
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(model.portCount(), 2);
    QTest::keyClick(count, Qt::Key_Down);
    EXPECT_EQ(model.portCount(), 1);
    // Return after those changes stores nothing new; the count stays 1.
    QTest::keyClick(count, Qt::Key_Return);
    EXPECT_EQ(model.portCount(), 1);
    QSpinBox* low1 = spin("SBChannel1l");
    // Selecting all the text first makes the typed "0" replace it rather than add to it.
    low1->selectAll();
    QTest::keyClicks(low1, "0");
    EXPECT_EQ(model.antCh1l(), 0);
    // A change of the card is shown, and a Return after it stores nothing.
    model.setAntCh4h(0);
    EXPECT_EQ(spin("SBChannel4h")->value(), 0);
    modelEvents.clear();
    QTest::keyClick(spin("SBChannel4h"), Qt::Key_Return);
    EXPECT_TRUE(modelEvents.ids.empty());
}

TEST(Page3Life, DestroyedPageLeavesTheModelWorking)
{
    QWidget top;
    KT840TypeLogic model;
    model.enableNotification();
    {
        NbpPortCount page(W, &top, &top, NbpPortCount::defaultFramingSpec());
        page.setKT840TypeLogic(&model);
    }
    // Once the page is destroyed, nothing observes the title any more, and the setter still works.
    EXPECT_EQ(model.observerCount(KT840TypeLogic::antTitle1Id), 0u);
    model.setAntTitle1("ok");
    EXPECT_EQ(model.antTitle1(), "ok");
}

} // namespace
