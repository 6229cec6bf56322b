/*
 * Tests the NbpRotor page, bound to axis flags of KT840TypeLogic. The azimut, pol./elev. and mast
 * rows each have a "used" box; the azimut and pol./elev. rows also have a type label and AC and DC
 * boxes. The Page2 fixture builds the controls and offers lookups and a click helper by object
 * name. Tests check the layout and the four untitled frames, and the used box enabling only its
 * own row's type controls. They also check AC and DC staying opposite through the model and the
 * axis-enabled flags enabling the pol./elev. and mast boxes. Further cases are refresh from a
 * filled or changed object without writes, and deleting the page before the model.
 */
#include <pages/NbpRotor.hpp>

#include "PageTestSupport.hpp"

#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

using namespace pagetest;

constexpr unsigned long W = 15004;

struct Page2 : PageFixture<NbpRotor, W>
{
    Page2() { page->initializePart(); }
    QCheckBox* box(const char* name) { return child<QCheckBox>(page, name); }
    QWidget* any(const char* name) { return child(page, name); }
    void click(const char* name) { QTest::mouseClick(box(name), Qt::LeftButton); }
};

TEST_F(Page2, ControlsAsDesigned)
{
    const ControlRow rows[] = {
        {"STHeading",
         4,
         {30, 30, 750, 120},
         "Configure the presence and type of Azimut, Pol./Elev. Rotators and Mast",
         16},
        {"STPolElevType", 5, {455, 241, 52, 24}, "Type:", 16},
        {"STAzimutType", 6, {455, 191, 52, 24}, "Type:", 16},
        {"CBAzimutUsed", 7, {95, 188, 213, 26}, "Azimut Rotator used", 16},
        {"CBAzimutAC", 8, {516, 190, 59, 26}, "AC", 16},
        {"CBAzimutDC", 9, {580, 190, 62, 26}, "DC", 16},
        {"CBPolElevUsed", 10, {95, 238, 242, 26}, "Pol./Elev. Rotator used", 16},
        {"CBPolElevAC", 11, {516, 240, 59, 26}, "AC", 16},
        {"CBPolElevDC", 12, {580, 240, 62, 26}, "DC", 16},
        {"CBMastUsed", 14, {95, 288, 124, 26}, "Mast used", 16},
    };
    // Identifiers 1, 2, 3 and 13 are excluded from the row check; those frames are checked by
    // geometry in the loop that follows.
    expectLayout(page, W, rows, {1, 2, 3, 13}); // the frames, below
    EXPECT_EQ(page->font().family(), "Arial");
    EXPECT_EQ(page->font().pointSize(), 16);
    const std::pair<unsigned long, QRect> frames[] = {{1, {30, 150, 750, 190}},
                                                      {2, {60, 180, 690, 45}},
                                                      {3, {60, 230, 690, 45}},
                                                      {13, {60, 280, 690, 45}}};
    for (const auto& [k, rect] : frames)
    {
        // Frames have no object name in the rows, so each is found by its absolute identifier, W
        // plus its offset.
        auto* g = qobject_cast<QGroupBox*>(IWindow::withId(page, W + k));
        ASSERT_NE(g, nullptr) << k;
        EXPECT_EQ(g->geometry(), rect) << k;
        EXPECT_TRUE(g->title().isEmpty());
    }
}

TEST_F(Page2, RightAfterBuildingTheTypeControlsAreDisabled)
{
    for (const char* name : {"CBAzimutUsed", "CBAzimutAC", "CBAzimutDC", "CBPolElevUsed",
                             "CBPolElevAC", "CBPolElevDC", "CBMastUsed"})
        EXPECT_FALSE(box(name)->isChecked()) << name;
    // Only the used boxes start enabled; the type labels and AC/DC boxes wait for their row's used
    // flag.
    for (const char* name : {"STAzimutType", "CBAzimutAC", "CBAzimutDC", "STPolElevType",
                             "CBPolElevAC", "CBPolElevDC"})
        EXPECT_FALSE(ownEnabled(any(name))) << name;
    for (const char* name : {"CBAzimutUsed", "CBPolElevUsed", "CBMastUsed"})
        EXPECT_TRUE(ownEnabled(any(name))) << name;
    EXPECT_EQ(page->getKT840TypeLogic(), nullptr);
}

TEST_F(Page2, AUsedBoxEnablesItsRowOnlyAndKeepsTheMotorType)
{
    // Axis 1 set to AC shows as AC checked; axis 2 with AC 0 shows as DC checked. Both rows are
    // disabled at this point.
    model.enableAxis1AC(1);
    model.enableAxis2AC(0);
    page->setKT840TypeLogic(&model);
    EXPECT_TRUE(box("CBAzimutAC")->isChecked()); // disabled controls still show the type
    EXPECT_TRUE(box("CBPolElevDC")->isChecked());

    // Checking azimut used enables only the azimut type row; the pol./elev. row stays disabled.
    click("CBAzimutUsed");
    EXPECT_EQ(model.isAxis1Used(), 1);
    for (const char* name : {"STAzimutType", "CBAzimutAC", "CBAzimutDC"})
        EXPECT_TRUE(ownEnabled(any(name))) << name;
    for (const char* name : {"STPolElevType", "CBPolElevAC", "CBPolElevDC"})
        EXPECT_FALSE(ownEnabled(any(name))) << name;

    // Unchecking it disables the row again but keeps the motor type, both in the box and in the
    // model (AC 1, DC 0).
    click("CBAzimutUsed");
    EXPECT_EQ(model.isAxis1Used(), 0);
    for (const char* name : {"STAzimutType", "CBAzimutAC", "CBAzimutDC"})
        EXPECT_FALSE(ownEnabled(any(name))) << name;
    EXPECT_TRUE(box("CBAzimutAC")->isChecked());
    EXPECT_EQ(model.isAxis1AC(), 1);
    EXPECT_EQ(model.isAxis1DC(), 0);
}

TEST_F(Page2, ACAndDCOfARowStayOpposite)
{
    model.enableAxis1Used(1);
    model.enableAxis2Used(1);
    model.enableAxis1AC(0);
    model.enableAxis2AC(0);
    page->setKT840TypeLogic(&model);
    modelEvents.clear();

    // A single click on AC writes AC as 1; the model clears DC itself and signals AC again, and
    // the page writes nothing back.
    click("CBAzimutAC");
    EXPECT_TRUE(box("CBAzimutAC")->isChecked());
    EXPECT_FALSE(box("CBAzimutDC")->isChecked());
    EXPECT_EQ(model.isAxis1AC(), 1);
    EXPECT_EQ(model.isAxis1DC(), 0);
    const std::vector<std::string> expected = {"KT840TypeLogic::axis1AC", "KT840TypeLogic::axis1DC",
                                               "KT840TypeLogic::axis1AC"};
    EXPECT_EQ(modelEvents.ids, expected);         // one call of the setter, nothing echoed
    EXPECT_TRUE(box("CBPolElevDC")->isChecked()); // the other row is not affected

    // Unchecking AC makes DC checked, and clicking a checked DC box makes AC checked, so the two
    // stay opposite in each row.
    click("CBAzimutAC");
    EXPECT_TRUE(box("CBAzimutDC")->isChecked());
    click("CBPolElevAC");
    EXPECT_FALSE(box("CBPolElevDC")->isChecked());
    EXPECT_EQ(model.isAxis2AC(), 1);
    click("CBPolElevAC");
    EXPECT_TRUE(box("CBPolElevDC")->isChecked());
    click("CBPolElevDC");
    EXPECT_TRUE(box("CBPolElevAC")->isChecked());
    EXPECT_EQ(model.isAxis2DC(), 0);
}

TEST_F(Page2, AxisEnabledFlagsEnableThePolElevAndMastBoxes)
{
    page->setKT840TypeLogic(&model); // axis2Enabled and axis3Enabled are 0
    EXPECT_FALSE(ownEnabled(box("CBPolElevUsed")));
    EXPECT_FALSE(ownEnabled(box("CBMastUsed")));
    EXPECT_TRUE(ownEnabled(box("CBAzimutUsed")));
    click("CBPolElevUsed"); // disabled: not clickable
    EXPECT_EQ(model.isAxis2Used(), 0);

    click("CBAzimutUsed"); // the first change of a used flag enables both
    EXPECT_EQ(model.isAxis2Enabled(), 1);
    EXPECT_EQ(model.isAxis3Enabled(), 1);
    EXPECT_TRUE(ownEnabled(box("CBPolElevUsed")));
    EXPECT_TRUE(ownEnabled(box("CBMastUsed")));
    click("CBMastUsed");
    EXPECT_EQ(model.isAxis3Used(), 1);
    // The object can take the flag away again: the pol./elev. box disables and the flag stays 0.
    model.enableAxis2Enabled(0);
    EXPECT_FALSE(ownEnabled(box("CBPolElevUsed")));
    EXPECT_EQ(model.isAxis2Enabled(), 0);
}

TEST_F(Page2, AFilledObjectRefreshesEveryBoxAndTheRows)
{
    model.enableAxis1Used(1);
    model.enableAxis2Used(1);
    model.enableAxis3Used(1);
    model.enableAxis1AC(0);
    model.enableAxis2AC(1);
    modelEvents.clear();
    page->setKT840TypeLogic(&model);
    // None of the three used flags nor the AC values are written back while the page refreshes
    // from the filled object.
    EXPECT_TRUE(modelEvents.ids.empty()); // the refresh writes nothing
    for (const char* name :
         {"CBAzimutUsed", "CBAzimutDC", "CBPolElevUsed", "CBPolElevAC", "CBMastUsed"})
        EXPECT_TRUE(box(name)->isChecked()) << name;
    for (const char* name : {"STAzimutType", "CBAzimutAC", "CBAzimutDC", "STPolElevType",
                             "CBPolElevAC", "CBPolElevDC", "CBPolElevUsed", "CBMastUsed"})
        EXPECT_TRUE(ownEnabled(any(name))) << name;

    // A change of the object, as from a card read.
    model.enableAxis2Used(0);
    model.enableAxis1AC(1);
    EXPECT_FALSE(box("CBPolElevUsed")->isChecked());
    EXPECT_FALSE(ownEnabled(box("CBPolElevAC")));
    EXPECT_FALSE(ownEnabled(any("STPolElevType")));
    EXPECT_TRUE(box("CBAzimutAC")->isChecked());
    EXPECT_FALSE(box("CBAzimutDC")->isChecked());
}

TEST(Page2Life, DeletedBeforeTheObject)
{
    QWidget top;
    KT840TypeLogic model;
    model.enableNotification();
    auto* page = new NbpRotor(W, &top, &top, NbpRotor::defaultFramingSpec());
    page->setKT840TypeLogic(&model);
    // The page is deleted while the model lives on; later setters must not reach the page.
    delete page;
    model.enableAxis1Used(1);
    model.enableAxis1AC(1);
    // The axis-enabled flag turns to 1 through the model alone, with no page attached.
    EXPECT_EQ(model.isAxis2Enabled(), 1);
}

} // namespace
