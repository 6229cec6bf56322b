/*
 * Starts the frame and walks tabs 0, 1, 2 and 4. It checks that each page is given the frame's one
 * KT840TypeLogic and shows that model's values. It also checks that edits on the pages write back
 * into the model, and that the model's init restores the defaults in both the model and the
 * fields.
 */
#include <pages/NbpCalibrNb.hpp>
#include <pages/NbpPW840.hpp>
#include <pages/NbpPortCount.hpp>
#include <pages/NbpRotor.hpp>
#include <pages/PoCalibration.hpp>

#include "FrameHarness.hpp"
#include "pages/PageTestSupport.hpp"

#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace
{

using namespace pagetest;

// The pages as the program makes them: page 1 with the frame, the others on
// their first show, each given the program's one card model.
TEST(PagesInFrame, EachPageShowsTheNewCardAndEditsReachIt)
{
    frametest::FrameHarness h;
    h.start();
    KT840TypeLogic& model = h.model();
    QTabWidget* notebook = h.impl().notebook();

    NbpPW840& p1 = h.impl().page<NbpPW840>();
    // Window ids follow the tab index from W+3: tab 0 is W+3, so tab 1 is W+4, tab 2 W+5 and tab 4
    // W+7.
    EXPECT_EQ(IWindow::id(&p1), frametest::W + 3);
    EXPECT_EQ(p1.getKT840TypeLogic(), &model);
    // The selection is 1 when the axis I2C is remote and 0 otherwise.
    EXPECT_EQ(p1.getCBPW840PresentSelected(), model.isAxisI2cRemote() ? 1 : 0);

    notebook->setCurrentIndex(1);
    NbpRotor& p2 = h.impl().page<NbpRotor>();
    EXPECT_EQ(IWindow::id(&p2), frametest::W + 4);
    EXPECT_EQ(child<QCheckBox>(&p2, "CBAzimutUsed")->isChecked(), model.isAxis1Used() != 0);
    EXPECT_EQ(child<QCheckBox>(&p2, "CBPolElevAC")->isChecked(), model.isAxis2AC() != 0);

    notebook->setCurrentIndex(2);
    NbpPortCount& p3 = h.impl().page<NbpPortCount>();
    EXPECT_EQ(IWindow::id(&p3), frametest::W + 5);
    EXPECT_EQ(child<QSpinBox>(&p3, "SBPortCount")->value(), model.portCount());
    EXPECT_EQ(textOf(child(&p3, "EFTitle2")), model.antTitle2());
    EXPECT_EQ(textOf(child(&p3, "EFAddr1l")), model.antAdr1l());

    notebook->setCurrentIndex(4);
    NbpCalibrNb& p5 = h.impl().page<NbpCalibrNb>();
    EXPECT_EQ(IWindow::id(&p5), frametest::W + 7);
    EXPECT_EQ(p5.poCalibrationAzimut().getEFPos2ValueAsInt(), model.calRot1Pos360());
    EXPECT_EQ(p5.poCalibrationMast().getSTPos1Text(), "H min");

    // Edits on the pages reach the card; "~New" brings the defaults back.
    const std::string title = model.antTitle2();
    child<QLineEdit>(&p3, "EFTitle2")->setText("zq");
    EXPECT_EQ(model.antTitle2(), "zq");
    // The polarisation/elevation panel's first position feeds axis 2's zero position, as the next
    // check shows.
    child<QLineEdit>(&p5.poCalibrationPolElev(), "EFPos1")->setText("-77");
    EXPECT_EQ(model.calRot2Pos0(), -77);
    h.model().init();
    EXPECT_EQ(model.antTitle2(), title);
    EXPECT_EQ(textOf(child(&p3, "EFTitle2")), title);
    // After init the panel field reads the restored value back from the model.
    EXPECT_EQ(p5.poCalibrationPolElev().getEFPos1ValueAsInt(), model.calRot2Pos0());
}

} // namespace
