/*
 * Tests the calibration page, a heading over a notebook with three PoCalibration panels for the
 * azimuth rotator, the pol./elev. rotator and the mast. Page5 uses the shared page fixture, which
 * supplies the page, the model, the record of model events, the top window and child lookups by
 * object name. ready() calls initializePart and then setKT840TypeLogic, which is the order of the
 * main frame. The tests check the ids and labels, that handing over the model only displays
 * values, and that each accepted key stores the value at once. They also check the 16-bit limits
 * of the positions, the float handling of the park values, the calibrated boxes, and creating and
 * tearing down the page and model in either order.
 */
#include <pages/NbpCalibrNb.hpp>
#include <pages/PoCalibration.hpp>

#include "PageTestSupport.hpp"

#include <model/KT840TypeLogic.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace pagetest;

// Base window id: the heading takes W + 1, the notebook W + 2 and the three panels W + 3 to W + 5.
constexpr unsigned long W = 15007;

struct Page5 : PageFixture<NbpCalibrNb, W>
{
    // Looked up by object name when the fixture is built, before any test calls initializePart.
    QTabWidget* notebook = child<QTabWidget>(page, "NBCalibration");
    // Made and handed the object in the main frame's order.
    void ready(KT840TypeLogic* object)
    {
        page->initializePart();
        page->setKT840TypeLogic(object);
    }
    // findChild returns null for a panel not yet created, which the tests use to check lazy
    // creation.
    PoCalibration* panel(const char* name) { return page->findChild<PoCalibration*>(name); }
};

QLineEdit* field(PoCalibration& p, const char* name)
{
    return child<QLineEdit>(&p, name);
}

TEST_F(Page5, HeadingNotebookAndTabs)
{
    const ControlRow rows[] = {
        {"STHeading", 1, {30, 30, 750, 120}, "Calibration Values", 16},
        {"NBCalibration", 2, {30, 150, 750, 180}, "", 0},
    };
    // Checks each named control's id offset from W, its geometry and its text.
    expectLayout(page, W, rows);
    ASSERT_EQ(notebook->count(), 3);
    EXPECT_EQ(notebook->tabText(0), "Azimut Rotator");
    EXPECT_EQ(notebook->tabText(1), "Pol./Elev. Rotator");
    EXPECT_EQ(notebook->tabText(2), "Mast");
    // Until the page is ready only the first panel exists.
    EXPECT_NE(panel("PoCalibrationAzimut"), nullptr);
    EXPECT_EQ(panel("PoCalibrationPolElev"), nullptr);
    EXPECT_EQ(panel("PoCalibrationMast"), nullptr);
    EXPECT_EQ(IWindow::id(panel("PoCalibrationAzimut")), W + 3);
}

TEST_F(Page5, ReadyLabelsThePanels)
{
    // initializePart alone creates and labels all three panels; no model is needed for labels.
    page->initializePart();
    struct Labels
    {
        PoCalibration* panel;
        unsigned long id;
        const char* pos1;
        const char* pos2;
        const char* park;
        const char* unit;
    } rows[] = {
        {&page->poCalibrationAzimut(), W + 3,
         "0\xB0 Position :", "360\xB0 Position :", "Park Position :", "Deg"},
        {&page->poCalibrationPolElev(), W + 4,
         "0\xB0 Position :", "90\xB0 Position :", "Park Position :", "Deg"},
        {&page->poCalibrationMast(), W + 5, "H min", "H max", "Not used", " "},
    };
    for (const Labels& r : rows)
    {
        EXPECT_EQ(IWindow::id(r.panel), r.id);
        EXPECT_EQ(r.panel->getSTPos1Text(), r.pos1);
        EXPECT_EQ(r.panel->getSTPos2Text(), r.pos2);
        EXPECT_EQ(r.panel->getSTPosParkText(), r.park);
        EXPECT_EQ(r.panel->getSTPosParkUnitText(), r.unit);
        // All three panels share one minimum size, 677 by 126.
        EXPECT_EQ(r.panel->minimumSize(), QSize(677, 126));
    }
    // Opening the mast tab afterwards shows the panel that already exists rather than making
    // another.
    notebook->setCurrentIndex(2); // opened last: made already, and labelled
    EXPECT_EQ(notebook->currentWidget()->findChild<PoCalibration*>(), &page->poCalibrationMast());
    EXPECT_EQ(page->poCalibrationMast().getSTPos1Text(), "H min");
}

TEST_F(Page5, TheHandOverShowsEachAxisAndWritesNothing)
{
    model.setCalRot1Pos0(-12).setCalRot1Pos360(3600).setCalRot1Park(12.3f).enableCalRot1Calibrated(
        1);
    model.setCalRot2Pos0(5).setCalRot2Pos360(900).setCalRot2Park(-0.5f).enableCalRot2Calibrated(0);
    // The mast's calibrated value is 2, which the box shows as checked (1), so the box holds only
    // a yes or no.
    model.setCalRot3Pos0(10).setCalRot3Pos360(250).setCalRot3Park(7.0f).enableCalRot3Calibrated(2);
    // Events from the setters are cleared so that only those raised by the hand-over would be
    // counted.
    modelEvents.clear();
    ready(&model);
    // The hand-over fills the panels from the model without writing anything back to it.
    EXPECT_TRUE(modelEvents.ids.empty());

    PoCalibration& az = page->poCalibrationAzimut();
    EXPECT_EQ(field(az, "EFPos1")->text(), "-12");
    EXPECT_EQ(field(az, "EFPos2")->text(), "3600");
    EXPECT_EQ(static_cast<float>(az.getEFPosParkValueAsDouble()), 12.3f);
    EXPECT_EQ(field(az, "EFPosPark")->text(), "12.3");
    EXPECT_EQ(az.getCBCalibratedSelected(), 1);
    PoCalibration& pe = page->poCalibrationPolElev();
    EXPECT_EQ(pe.getEFPos2ValueAsInt(), 900);
    EXPECT_EQ(field(pe, "EFPosPark")->text(), "-0.5");
    EXPECT_EQ(pe.getCBCalibratedSelected(), 0);
    PoCalibration& mast = page->poCalibrationMast();
    EXPECT_EQ(mast.getEFPos1ValueAsInt(), 10);
    EXPECT_EQ(mast.getEFPos2ValueAsInt(), 250);
    EXPECT_EQ(field(mast, "EFPosPark")->text(), "7");
    EXPECT_EQ(mast.getCBCalibratedSelected(), 1);
}

TEST_F(Page5, TypingReachesTheModelAtEveryKey)
{
    ready(&model);
    std::vector<int32_t> stored;
    // Records calRot1Pos360 at each change event, giving one entry per accepted key.
    IVBConnection pos360([&] { stored.push_back(model.calRot1Pos360()); });
    pos360.attach(model, KT840TypeLogic::calRot1Pos360Id);
    QLineEdit* f = field(page->poCalibrationAzimut(), "EFPos2");
    f->clear();
    QTest::keyClicks(f, "360");
    // Typing "360" stores 3, then 36, then 360.
    EXPECT_EQ(stored, (std::vector<int32_t>{3, 36, 360}));
    EXPECT_EQ(f->text(), "360");
    f->clear();
    // An empty field stores 0.
    EXPECT_EQ(model.calRot1Pos360(), 0);

    // A position is a 16-bit field of the card: its limits are taken; a
    // number beyond them, like a text that is not one whole number, is
    // refused, and the taken edit shows the stored value.
    QLineEdit* pos1 = field(page->poCalibrationPolElev(), "EFPos1");
    // Both 16-bit limits, 32767 and -32768, are stored.
    pos1->setText("32767");
    EXPECT_EQ(model.calRot2Pos0(), 32767);
    pos1->setText("-32768");
    EXPECT_EQ(model.calRot2Pos0(), -32768);
    pos1->setText("12");
    for (const char* refused : {"70000", "32768", "-32769", "99999999999", "12abc"})
    {
        pos1->setText(refused);
        EXPECT_EQ(model.calRot2Pos0(), 12) << refused;
        // editingFinished puts the stored 12 back in place of the refused text.
        emit pos1->editingFinished();
        EXPECT_EQ(pos1->text(), "12") << refused;
    }
    QLineEdit* mast1 = field(page->poCalibrationMast(), "EFPos1");
    mast1->setText("-40");
    EXPECT_EQ(model.calRot3Pos0(), -40);

    modelEvents.clear();
    // The model raises no event for a value it already holds.
    pos1->setText("12"); // the value the model holds: no change, no event
    EXPECT_TRUE(modelEvents.ids.empty());
}

TEST_F(Page5, ParkValuesAreRoundedToFloatsAndShownOnlyWhenTheModelPushes)
{
    ready(&model);
    QLineEdit* park = field(page->poCalibrationAzimut(), "EFPosPark");
    park->clear();
    QTest::keyClicks(park, "12.3");
    // The typed text is stored as the float nearest 12.3, and the field keeps the text as typed.
    EXPECT_EQ(model.calRot1Park(), 12.3f);
    EXPECT_EQ(park->text(), "12.3");
    QLineEdit* mastPark = field(page->poCalibrationMast(), "EFPosPark");
    mastPark->setText("1");
    mastPark->setText("1,5"); // refused: not one whole number
    EXPECT_EQ(model.calRot3Park(), 1.0f);
    emit mastPark->editingFinished();
    // The refused "1,5" is replaced by the stored 1 once editing finishes.
    EXPECT_EQ(mastPark->text(), "1");

    model.setCalRot1Park(2.1f); // a change the page did not make
    // A change made in the model is pushed to the field and shown as the shortest text of the
    // float.
    EXPECT_EQ(park->text(), "2.1");
    EXPECT_EQ(model.calRot1Park(), 2.1f);

    // Beyond the float range the key is refused, a paste refused whole, and
    // a text that the program sets is not stored.
    park->selectAll();
    // The final "9" is refused because 1e39 exceeds the largest float, about 3.4e38, so "1e3"
    // remains and 1000 is stored.
    QTest::keyClicks(park, "1e39");
    EXPECT_EQ(park->text(), "1e3");
    EXPECT_EQ(model.calRot1Park(), 1000.0f);
    QApplication::clipboard()->setText("-1e300");
    park->selectAll();
    park->paste();
    EXPECT_EQ(park->text(), "1e3");
    // The model keeps 1000, since a text set by the program is not stored.
    park->setText("1e400");
    EXPECT_EQ(model.calRot1Park(), 1000.0f);
}

// The largest float of each sign, shown as its shortest text (a little
// beyond the float range as a double), can be typed back as shown: Backspace
// and the same key again store the same float.
TEST_F(Page5, TheLargestFloatsTypeBackAsShown)
{
    ready(&model);
    // Makes top the active window so that focus and the key events reach the field.
    QApplication::setActiveWindow(&top);
    QLineEdit* park = field(page->poCalibrationAzimut(), "EFPosPark");
    park->setFocus();
    for (const auto& [bits, text] :
         {std::pair{0x7f7fffffu, "3.4028235e+38"}, std::pair{0xff7fffffu, "-3.4028235e+38"}})
    {
        SCOPED_TRACE(text);
        model.setCalRot1Park(std::bit_cast<float>(bits));
        const QString shown = park->text();
        EXPECT_EQ(shown, text);
        park->end(false);
        // Removing the last digit leaves text ending in "e+3", a value of about 3402.8 that is
        // stored, so the float bits differ.
        QTest::keyClick(park, Qt::Key_Backspace);
        EXPECT_EQ(park->text(), shown.chopped(1));
        EXPECT_NE(std::bit_cast<uint32_t>(model.calRot1Park()), bits);
        // Typing the 8 again brings back the exact bit pattern, even though the shortest text lies
        // slightly above the float range as a double.
        QTest::keyClick(park, Qt::Key_8);
        EXPECT_EQ(park->text(), shown);
        EXPECT_EQ(std::bit_cast<uint32_t>(model.calRot1Park()), bits);
        // Leaving the field keeps the text and the stored bits unchanged.
        QTest::keyClick(park, Qt::Key_Tab);
        EXPECT_EQ(park->text(), shown);
        EXPECT_EQ(std::bit_cast<uint32_t>(model.calRot1Park()), bits);
        park->setFocus();
    }
}

// Every position is a 16-bit field of the card: a key that would take the
// number beyond it is refused, so the field shows what the card holds.
TEST_F(Page5, PositionsRefuseKeysBeyondTheirCardField)
{
    ready(&model);
    QApplication::setActiveWindow(&top);
    using Get = int32_t (KT840TypeLogic::*)() const;
    struct Row
    {
        PoCalibration* panel;
        const char* name;
        Get inModel;
    };
    const Row rows[] = {
        {&page->poCalibrationAzimut(), "EFPos1", &KT840TypeLogic::calRot1Pos0},
        {&page->poCalibrationAzimut(), "EFPos2", &KT840TypeLogic::calRot1Pos360},
        {&page->poCalibrationPolElev(), "EFPos1", &KT840TypeLogic::calRot2Pos0},
        {&page->poCalibrationPolElev(), "EFPos2", &KT840TypeLogic::calRot2Pos360},
        {&page->poCalibrationMast(), "EFPos1", &KT840TypeLogic::calRot3Pos0},
        {&page->poCalibrationMast(), "EFPos2", &KT840TypeLogic::calRot3Pos360},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.panel->objectName().toStdString() + " " + r.name);
        // The panel's tab is made current so the field is visible and can take focus.
        notebook->setCurrentWidget(r.panel->parentWidget());
        QLineEdit* f = field(*r.panel, r.name);
        const auto inModel = [&] { return (model.*r.inModel)(); };
        f->setFocus();
        for (const auto& [typed, kept] :
             {std::pair{"40000", "4000"}, std::pair{"32768", "3276"}, std::pair{"-40000", "-4000"},
              std::pair{"-32769", "-3276"}})
        {
            f->selectAll();
            QTest::keyClicks(f, typed);
            EXPECT_EQ(f->text(), kept) << typed;
            EXPECT_EQ(std::to_string(inModel()), kept) << typed;
        }
        // Pasted over the selection: beyond the field, refused whole.
        QApplication::clipboard()->setText("32768");
        f->selectAll();
        f->paste();
        // The paste of 32768 is refused whole, so the text from the last typed row, "-3276",
        // remains.
        EXPECT_EQ(f->text(), "-3276");
        QApplication::clipboard()->setText("-32768");
        f->selectAll();
        f->paste();
        // A paste within the range is stored, here the lower limit.
        EXPECT_EQ(inModel(), -32768);
        // A lone sign stores nothing; Tab shows the card's value again.
        f->selectAll();
        QTest::keyClicks(f, "-");
        EXPECT_EQ(inModel(), -32768);
        QTest::keyClick(f, Qt::Key_Tab);
        // Tab moves focus away and the field shows the stored -32768 again in place of the lone
        // sign.
        EXPECT_FALSE(f->hasFocus());
        EXPECT_EQ(f->text(), "-32768");
    }
}

TEST_F(Page5, CalibratedBoxesAndModelChanges)
{
    model.enableCalRot3Calibrated(1);
    ready(&model);
    QCheckBox* mastBox = child<QCheckBox>(&page->poCalibrationMast(), "CBCalibrated");
    // The mast tab is made current so the mouse click lands on a visible box.
    notebook->setCurrentIndex(2);
    QTest::mouseClick(mastBox, Qt::LeftButton);
    // Each click toggles the flag in the model, from 1 to 0 and back to 1.
    EXPECT_EQ(model.isCalRot3Calibrated(), 0);
    QTest::mouseClick(mastBox, Qt::LeftButton);
    EXPECT_EQ(model.isCalRot3Calibrated(), 1);

    // Changes made in the model afterwards are pushed to their panels.
    model.setCalRot2Pos360(45);
    model.enableCalRot1Calibrated(1);
    EXPECT_EQ(page->poCalibrationPolElev().getEFPos2ValueAsInt(), 45);
    EXPECT_EQ(page->poCalibrationAzimut().getCBCalibratedSelected(), 1);
}

TEST_F(Page5, WithoutAnObjectEditsStayInThePanels)
{
    page->initializePart();
    // With no model set, the edit raises no model event.
    field(page->poCalibrationAzimut(), "EFPos1")->setText("77");
    EXPECT_TRUE(modelEvents.ids.empty());
    page->setKT840TypeLogic(&model);
    // Handing over the model replaces the panel's 77 with the model's 0.
    EXPECT_EQ(page->poCalibrationAzimut().getEFPos1ValueAsInt(), 0); // the object wins
    page->setKT840TypeLogic(nullptr);
    field(page->poCalibrationAzimut(), "EFPos1")->setText("78");
    // After the model is dropped, edits stay in the panel.
    EXPECT_EQ(model.calRot1Pos0(), 0);
}

TEST(Page5Life, ObjectBeforePanelsAndTeardownInEitherOrder)
{
    QWidget top;
    auto model = std::make_unique<KT840TypeLogic>();
    model->enableNotification();
    model->setCalRot3Pos360(99);
    {
        // Given the object before it is ready: the later panels show it too.
        NbpCalibrNb page(W, &top, &top, NbpCalibrNb::defaultFramingSpec());
        // The model is given before initializePart, and panels made later still show its values,
        // such as the mast's 99.
        page.setKT840TypeLogic(model.get());
        page.initializePart();
        EXPECT_EQ(page.poCalibrationMast().getEFPos2ValueAsInt(), 99);
    }
    model->setCalRot3Pos360(98);
    auto* page = new NbpCalibrNb(W, &top, &top, NbpCalibrNb::defaultFramingSpec());
    page->initializePart();
    page->setKT840TypeLogic(model.get());
    // Destroying the model before the page makes the page report no model, and later panel edits
    // and the page's deletion must still succeed.
    model.reset();
    EXPECT_EQ(page->getKT840TypeLogic(), nullptr);
    page->poCalibrationMast().setEFPos2ValueAsInt(5);
    delete page;
}

} // namespace
