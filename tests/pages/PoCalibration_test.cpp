/*
 * Tests a calibration panel with three entry fields, four labels and a check box. The tests cover
 * its layout and tab order, how the fields' texts are read as 32-bit integers and doubles, what
 * the setters write, and which notifications the panel sends. The Panel fixture places the panel
 * on a shown top widget and attaches one IVBConnection for each watched id; each connection
 * appends that id's text to events, so a test can compare the events and their order. Notification
 * starts off, and events appear only after enableNotification.
 */
#include <pages/PoCalibration.hpp>

#include "PageTestSupport.hpp"
#include "fixtures/ScopedLocale.hpp"

#include <gui/IWindow.hpp>
#include <gui/Latin1.hpp>
#include <parts/IVBConnection.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned long W = 4000;

struct Panel : ::testing::Test
{
    QWidget top;
    PoCalibration* panel = new PoCalibration(W, &top, &top, PoCalibration::defaultFramingSpec());
    std::vector<std::string> events;
    // Kept behind unique_ptr, so each attached connection keeps its address while the vector
    // grows.
    std::vector<std::unique_ptr<IVBConnection>> recorders;

    Panel()
    {
        top.resize(800, 300);
        top.show();
        for (INotificationId id :
             {PoCalibration::eFPos1ValueAsIntId, PoCalibration::eFPos2ValueAsIntId,
              PoCalibration::eFPosParkValueAsDoubleId, PoCalibration::cBCalibratedSelectedId,
              PoCalibration::sTPos1TextId, PoCalibration::sTPos2TextId,
              PoCalibration::sTPosParkTextId, PoCalibration::sTPosParkUnitTextId,
              IVBMiscellaneousIds::readyId})
        {
            recorders.push_back(
                std::make_unique<IVBConnection>([this, id] { events.emplace_back(id); }));
            recorders.back()->attach(*panel, id);
        }
    }
    template <class T> T* child(const char* name)
    {
        // Looks at direct children only, as pagetest::child does.
        return panel->findChild<T*>(name, Qt::FindDirectChildrenOnly);
    }
    QLineEdit* field(const char* name) { return child<QLineEdit>(name); }
};

TEST_F(Panel, ControlsAsDesigned)
{
    const pagetest::ControlRow rows[] = {
        {"STPos2", 1, {75, 58, 94, 16}, "360\xB0 Position :", 0},
        {"STPosPark", 2, {75, 83, 94, 16}, "Park Position :", 0},
        {"STPos1", 3, {91, 33, 78, 16}, "0\xB0 Position :", 0},
        {"STPosParkUnit", 4, {230, 83, 26, 16}, "Deg", 0},
        {"EFPos1", 5, {175, 30, 50, 22}, "", 0},
        {"EFPos2", 6, {175, 55, 50, 22}, "", 0},
        {"EFPosPark", 7, {175, 80, 50, 22}, "", 0},
        {"CBCalibrated", 8, {305, 40, 89, 18}, "Calibrated", 0},
    };
    EXPECT_EQ(IWindow::id(panel), W);
    EXPECT_EQ(panel->geometry(), QRect(30, 30, 690, 140));
    pagetest::expectLayout(panel, W, rows);
    EXPECT_FALSE(child<QCheckBox>("CBCalibrated")->isChecked());
    // The fields and the box in the tab order of their creation.
    QWidget* previous = nullptr;
    for (const pagetest::ControlRow& r : rows)
    {
        QWidget* w = child<QWidget>(r.name);
        if (previous)
        {
            EXPECT_EQ(previous->nextInFocusChain(), w) << r.name;
        }
        // previous is set only for the fields and the box (k from 5 to 8). The labels therefore
        // break the chain, and each field is checked to lead to the next control in the rows.
        previous = r.k >= 5 ? w : nullptr;
    }
    EXPECT_EQ(child<QLabel>("STPos1")->alignment(), child<QLabel>("STPosPark")->alignment());
    // Building the panel sends nothing, because its notification is still off.
    EXPECT_TRUE(events.empty());
}

TEST_F(Panel, IntegerFieldsReadLikeStrtolIn32Bits)
{
    struct Case
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"  42", 42},
        {"+7", 7},
        {"-5", -5},
        {"12abc", 12},
        {"abc", 0},
        {"0x1A", 0},
        {"1e3", 1},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"\t-0012", -12},
        {"- 3", 0},
        {"+", 0},
    };
    for (const Case& c : cases)
    {
        field("EFPos1")->setText(QString::fromLatin1(c.text));
        field("EFPos2")->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(panel->getEFPos1ValueAsInt(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(panel->getEFPos2ValueAsInt(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(Latin1::fromQt(field("EFPos1")->text()), c.text); // the text stays as typed
    }
}

TEST_F(Panel, ParkFieldReadsLikeStrtodWithAPoint)
{
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5}, {"12,5", 12.0},      {"1e2", 100.0}, {" -3.25", -3.25}, {".", 0.0},
        {"abc", 0.0},   {"", 0.0},           {".5", 0.5},    {"7.", 7.0},       {"2e", 2.0},
        {"1e+", 1.0},   {"-1.5E-1x", -0.15}, {"+4", 4.0},    {"0x10", 0.0},     {"nan", 0.0},
    };
    for (const Case& c : cases)
    {
        field("EFPosPark")->setText(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(panel->getEFPosParkValueAsDouble(), c.value) << '"' << c.text << '"';
    }
    // A C library locale with a decimal comma changes nothing.
    fixtures::ScopedLocale comma(LC_NUMERIC);
    // The test is skipped on a machine that has no locale with a decimal comma.
    if (!comma.active())
        GTEST_SKIP() << comma.missing();
    field("EFPosPark")->setText("2.75");
    EXPECT_DOUBLE_EQ(panel->getEFPosParkValueAsDouble(), 2.75);
    panel->setEFPosParkValueAsDouble(-0.5);
    // The setter also writes a point, whatever the C locale.
    EXPECT_EQ(field("EFPosPark")->text(), "-0.5");
}

TEST_F(Panel, SettersWriteTheFieldsAndReadBack)
{
    panel->setEFPos1ValueAsInt(-12);
    EXPECT_EQ(field("EFPos1")->text(), "-12");
    panel->setEFPos1ValueAsInt(0);
    EXPECT_EQ(field("EFPos1")->text(), "0");
    panel->setEFPos2ValueAsInt(-2147483647 - 1);
    EXPECT_EQ(field("EFPos2")->text(), "-2147483648");
    for (double v : {12.5, -0.25, 100.0, 0.1, 1e-7, 3.4e38})
    {
        panel->setEFPosParkValueAsDouble(v);
        // Each of these doubles reads back exactly from the text the setter writes.
        EXPECT_EQ(panel->getEFPosParkValueAsDouble(), v)
            << field("EFPosPark")->text().toStdString();
    }
    // A float (as the card holds) shows its own shortest text, which reads
    // back as the same float.
    panel->setEFPosParkValueAsDouble(static_cast<double>(359.9f));
    EXPECT_EQ(field("EFPosPark")->text(), "359.9");
    EXPECT_EQ(static_cast<float>(panel->getEFPosParkValueAsDouble()), 359.9f);
    panel->setEFPosParkValueAsDouble(12.5);
    EXPECT_EQ(field("EFPosPark")->text(), "12.5");

    panel->setCBCalibratedSelected(1);
    EXPECT_EQ(panel->getCBCalibratedSelected(), 1);
    EXPECT_TRUE(child<QCheckBox>("CBCalibrated")->isChecked());
    panel->setCBCalibratedSelected(-3);
    // Any nonzero value checks the box, and the getter then reports 1.
    EXPECT_EQ(panel->getCBCalibratedSelected(), 1);
    panel->setCBCalibratedSelected(0);
    EXPECT_EQ(panel->getCBCalibratedSelected(), 0);
}

TEST_F(Panel, EventsComeFromTheControlsOnlyWhileNotificationIsOn)
{
    // Notification is still off: the typing, the label setter and initializePart send no events,
    // though the label text is still set.
    QTest::keyClicks(field("EFPos1"), "12");
    panel->setSTPos1Text("H min");
    panel->initializePart();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(panel->getSTPos1Text(), "H min");

    panel->enableNotification();
    // With notification on, initializePart sends readyId, which is why readyId comes first in the
    // expected list.
    panel->initializePart();
    QTest::keyClicks(field("EFPos1"), "3");
    QTest::keyClicks(field("EFPos2"), "4");
    panel->setEFPosParkValueAsDouble(1.5);
    EXPECT_EQ(field("EFPosPark")->cursorPosition(), 0); // shown from its start
    field("EFPosPark")->end(false);
    // end(false) puts the cursor after "1.5", so the value read afterwards is 1.57.
    QTest::keyClicks(field("EFPosPark"), "7");
    QTest::mouseClick(child<QCheckBox>("CBCalibrated"), Qt::LeftButton);
    // The click checked the box and this call unchecks it, so the check box sends two events.
    panel->setCBCalibratedSelected(0);
    panel->setSTPos1Text("H max");
    panel->setSTPos2Text("90\xB0 Position :");
    panel->setSTPosParkText("Not used");
    panel->setSTPosParkUnitText(" ");
    panel->setSTPosParkUnitText(" "); // the same text: the label does not change
    const std::vector<std::string> expected = {
        "IVBMiscellaneousIds::readyId",
        "PoCalibration::eFPos1ValueAsIntId",
        "PoCalibration::eFPos2ValueAsIntId",
        "PoCalibration::eFPosParkValueAsDoubleId",
        "PoCalibration::eFPosParkValueAsDoubleId",
        "PoCalibration::cBCalibratedSelectedId",
        "PoCalibration::cBCalibratedSelectedId",
        "PoCalibration::sTPos1TextId",
        "PoCalibration::sTPos2TextId",
        "PoCalibration::sTPosParkTextId",
        "PoCalibration::sTPosParkUnitTextId",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(panel->getEFPos1ValueAsInt(), 123);
    // The "3" appended to the "12" typed earlier makes 123.
    EXPECT_EQ(panel->getEFPosParkValueAsDouble(), 1.57);
    EXPECT_EQ(panel->getSTPos2Text(), "90\xB0 Position :");
    EXPECT_EQ(panel->getSTPosParkText(), "Not used");
    EXPECT_EQ(panel->getSTPosParkUnitText(), " ");
}

TEST(PoCalibrationLife, DestroyingThePanelLeavesObserversDetached)
{
    QWidget top;
    auto* panel = new PoCalibration(W, &top, &top, PoCalibration::defaultFramingSpec());
    panel->enableNotification();
    int seen = 0;
    IVBConnection observer([&] { ++seen; });
    observer.attach(*panel, PoCalibration::eFPos1ValueAsIntId);
    panel->setEFPos1ValueAsInt(5);
    EXPECT_EQ(seen, 1);
    delete panel;
    // Deleting the panel detaches its observers and removes it from top's children.
    EXPECT_FALSE(observer.isAttached());
    EXPECT_TRUE(top.findChildren<QWidget*>().isEmpty());
}

} // namespace
