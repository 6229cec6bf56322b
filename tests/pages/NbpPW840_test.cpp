/*
 * Tests the NbpPW840 page, whose single check box is bound to the remote and local axis I2C flags
 * of a KT840TypeLogic object. The Page1 fixture builds the page through PageFixture, enables its
 * notifications, builds its controls and then clears both event logs, so each test counts only the
 * events it causes. Tests drive the box with simulated clicks and the object with its setters.
 * They then compare the box state, the model flags and the recorded notification ids in both
 * directions. Cases include no object, the same object given twice, a detached object and teardown
 * in either order.
 */
#include <pages/NbpPW840.hpp>

#include "PageTestSupport.hpp"

#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace pagetest;

constexpr unsigned long W = 15004;

struct Page1 : PageFixture<NbpPW840, W>
{
    QCheckBox* box = child<QCheckBox>(page, "CBPW840Present");
    // Members are initialized after the PageFixture base, so page already exists when this log
    // attaches to it.
    EventLog pageEvents{*page};

    Page1()
    {
        page->enableNotification();
        page->initializePart();
        // Building the controls can emit events, so both logs are emptied here and each test sees
        // only what it triggers.
        modelEvents.clear();
        pageEvents.clear();
    }
};

TEST_F(Page1, ControlsAsDesigned)
{
    // Each row gives a control's name, its identifier relative to W, its geometry and its text;
    // expectLayout checks every row against the page.
    const ControlRow rows[] = {
        {"GBFrame", 1, {30, 150, 750, 190}, "", 0},
        {"STHeading",
         2,
         {30, 30, 750, 120},
         "Configure if the location of the Rotator control is remote",
         16},
        {"CBPW840Present", 3, {313, 245, 278, 26}, "Controlled over remote bus", 16},
    };
    expectLayout(page, W, rows);
    EXPECT_EQ(page->geometry(), QRect(30, 30, 810, 360));
    EXPECT_EQ(NbpPW840::defaultId(), 15000u);
    EXPECT_TRUE(child<QGroupBox>(page, "GBFrame")->title().isEmpty());
    EXPECT_FALSE(box->isChecked());
    // A freshly built page has no object, and the box starts unchecked whatever a later object
    // holds.
    EXPECT_EQ(page->getKT840TypeLogic(), nullptr);
}

TEST_F(Page1, TheBoxAndTheRemoteFlagFollowEachOther)
{
    // The box shows the remote flag: with local set to 1, attaching the object leaves the box
    // unchecked.
    model.enableAxisI2cLocal(1);
    page->setKT840TypeLogic(&model);
    EXPECT_FALSE(box->isChecked());

    // A click writes remote as 1, and the object clears local by itself, as the next two checks
    // show.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(model.isAxisI2cRemote(), 1);
    EXPECT_EQ(model.isAxisI2cLocal(), 0);
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(model.isAxisI2cRemote(), 0);
    EXPECT_EQ(model.isAxisI2cLocal(), 1);

    // Changes made on the object side reach the box too: clearing local shows as remote, and
    // setting local shows as not remote.
    model.enableAxisI2cLocal(0);
    EXPECT_TRUE(box->isChecked());
    model.enableAxisI2cLocal(1);
    EXPECT_FALSE(box->isChecked());
    model.enableAxisI2cRemote(1);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(Page1, AClickWritesOnceAndIsNotEchoed)
{
    model.enableAxisI2cLocal(1);
    page->setKT840TypeLogic(&model);
    modelEvents.clear();
    pageEvents.clear();
    QTest::mouseClick(box, Qt::LeftButton);
    // One call of the setter: remote, local, remote; nothing written back.
    const std::vector<std::string> expected = {"KT840TypeLogic::axisI2cRemote",
                                               "KT840TypeLogic::axisI2cLocal",
                                               "KT840TypeLogic::axisI2cRemote"};
    EXPECT_EQ(modelEvents.ids, expected);
    // The page emits its selection event exactly once per click, and nothing from the object's
    // echo adds a second one.
    EXPECT_EQ(pageEvents.ids, std::vector<std::string>{"NbpPW840::cBPW840PresentSelectedId"});
    EXPECT_EQ(page->getCBPW840PresentSelected(), 1);
}

TEST_F(Page1, APageGivenAFilledObjectShowsItAndWritesNothing)
{
    // Before any object is given, the same click changes only the box, and the model's remote flag
    // stays 0.
    QTest::mouseClick(box, Qt::LeftButton); // no object yet: only the box changes
    EXPECT_EQ(model.isAxisI2cRemote(), 0);
    model.enableAxisI2cLocal(1);
    modelEvents.clear();
    // Attaching refreshes the box from the object (local is 1, so it turns unchecked) without
    // calling any setter.
    page->setKT840TypeLogic(&model);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(modelEvents.ids.empty());
    EXPECT_EQ(pageEvents.count("NbpPW840::kT840TypeLogicId"), 1u);
    EXPECT_EQ(page->getKT840TypeLogic(), &model);

    pageEvents.clear();
    page->setKT840TypeLogic(&model); // the same object: nothing at all
    EXPECT_TRUE(pageEvents.ids.empty());
}

TEST_F(Page1, WithoutAnObjectTheBoxIsOnItsOwn)
{
    page->setKT840TypeLogic(&model);
    model.enableAxisI2cRemote(1);
    pageEvents.clear();
    // Detaching emits only the object-change event and leaves the box showing its last state,
    // checked here.
    page->setKT840TypeLogic(nullptr);
    EXPECT_EQ(pageEvents.ids, std::vector<std::string>{"NbpPW840::kT840TypeLogicId"});
    EXPECT_TRUE(box->isChecked());
    modelEvents.clear();
    // With no object, a click flips the box but writes nothing, so the model keeps remote at 1.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(modelEvents.ids.empty());
    EXPECT_EQ(model.isAxisI2cRemote(), 1);

    page->setKT840TypeLogic(&model); // given again: the object wins
    EXPECT_TRUE(box->isChecked());
}

TEST_F(Page1, PromotedSelection)
{
    page->setKT840TypeLogic(&model);
    // The promoted setter behaves like a click: it checks the box, writes the model and emits the
    // selection event.
    page->setCBPW840PresentSelected(1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(model.isAxisI2cRemote(), 1); // like a click
    EXPECT_EQ(pageEvents.count("NbpPW840::cBPW840PresentSelectedId"), 1u);
    // An object change also updates the selection and emits the event again, so the count goes
    // from 1 to 2.
    model.enableAxisI2cLocal(1); // from the object: the event too
    EXPECT_EQ(page->getCBPW840PresentSelected(), 0);
    EXPECT_EQ(pageEvents.count("NbpPW840::cBPW840PresentSelectedId"), 2u);
}

TEST(Page1Life, TeardownInEitherOrder)
{
    QWidget top;
    top.resize(900, 500);
    top.show();
    {
        KT840TypeLogic model;
        model.enableNotification();
        auto* page = new NbpPW840(W, &top, &top, NbpPW840::defaultFramingSpec());
        page->setKT840TypeLogic(&model);
        // The page is deleted first: the setter that follows must not notify the deleted page.
        delete page;
        model.enableAxisI2cRemote(1);
    }
    {
        auto model = std::make_unique<KT840TypeLogic>();
        model->enableNotification();
        auto* page = new NbpPW840(W, &top, &top, NbpPW840::defaultFramingSpec());
        page->setKT840TypeLogic(model.get());
        // Here the object is destroyed first: the page then reports no object, and a click must
        // not touch the freed model.
        model.reset();
        EXPECT_EQ(page->getKT840TypeLogic(), nullptr);
        QTest::mouseClick(child<QCheckBox>(page, "CBPW840Present"), Qt::LeftButton);
        delete page;
    }
}

} // namespace
