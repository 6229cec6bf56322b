/*
 * Tests the antenna-names page, a notebook with four "Control Port" tabs, each holding a
 * PoAntNames part that lists one port's antennas of a KT840TypeLogic model and has a spin box for
 * that port's count. The fixture builds the model with its AdCtrl, then the page, and hands the
 * model over after initializePart. The tests drive the widgets with QTest clicks and keys and then
 * read the model's lists, counts and masks. They also cover when the parts are created, the events
 * that a repeated hand-over or an unchanged count must not raise, reading and writing a card file,
 * and a model that goes away before the page.
 */
#include <gui/INumericSpinButton.hpp>
#include <gui/IWindow.hpp>
#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include "fixtures/EventLog.hpp"
#include "fixtures/TempDir.hpp"
#include "model/CardSamples.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Base window id: the tests expect the heading at w + 1, the notebook at w + 2 and port n at w + 2
// + n, so port 3 is 15023.
constexpr unsigned long w = 15020;

// A new card from the built-in defaults (no configuration file in the
// folder) and the page showing it.
class PortNames : public ::testing::Test
{
protected:
    // here is declared after dir, so dir already exists when dir.path() is read; members are built
    // in declaration order.
    PortNames() : here(dir.path())
    {
        ad.enableNotification();
        model->enableNotification();
        model->setAdCtrl(&ad);
        // The model gets its AdCtrl before init runs.
        model->init();
        top.resize(830, 450);
        // The page is made and initialised before it receives the model, which is the order the
        // lifecycle test of the second page calls the main frame's.
        page = new NbpAntNb(w, &top, &top, NbpAntNb::defaultFramingSpec());
        page->enableNotification();
        page->initializePart();
        page->setKT840TypeLogic(model.get());
        top.show();
    }
    // Deleting the page in the body removes it while model, ad and top still exist; flushing
    // DeferredDelete then runs any deleteLater deletions before the members are destroyed.
    ~PortNames() override
    {
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Dereferences without a check, so it is valid only once part n exists; parts 2 to 4 appear
    // with their tab or with the model.
    PoAntNames& port(int n) const { return *page->impl().port(n); }
    PoAntNamesImpl& portImpl(int n) const { return port(n).impl(); }
    // Clicks the centre of the column-1 cell of the row, which selects that entry so the name
    // fields and mask buttons act on it.
    void clickRow(int n, int row) const
    {
        QTableView* view = portImpl(n).container()->view();
        const QRect r = view->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Selects the spin box text, types the new count and presses Return to commit it; the tests
    // then see the list rebuilt to that length.
    void typeCount(int n, const char* count) const
    {
        INumericSpinButton* spin = portImpl(n).countSpin();
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, count);
        QTest::keyClick(spin, Qt::Key_Return);
    }
    // Tab indexes start at 0 while ports start at 1, so port 2 is tab index 1.
    void notebookShows(int n) const { page->impl().notebook()->setCurrentIndex(n - 1); }
    // Returns the display text; column 1 holds the long name and column 0 the short name.
    std::string cell(int n, int row, int column) const
    {
        QTableView* view = portImpl(n).container()->view();
        return view->model()->index(row, column).data().toString().toStdString();
    }

    fixtures::TempDir dir;
    fixtures::CurrentDir here;
    AdCtrl ad;
    // Held by unique_ptr so TheModelMayGoBeforeThePage can destroy the model while the page lives
    // on.
    std::unique_ptr<KT840TypeLogic> model = std::make_unique<KT840TypeLogic>();
    QWidget top;
    NbpAntNb* page = nullptr;
};

TEST_F(PortNames, PageShowsEachPortsListAndCount)
{
    EXPECT_EQ(page->getKT840TypeLogic(), model.get());
    EXPECT_EQ(page->impl().heading()->text(), "Define Number of Antennas, Names and Bits");
    EXPECT_EQ(IWindow::id(page->impl().heading()), w + 1);
    EXPECT_EQ(page->impl().heading()->geometry(), QRect(30, 30, 750, 120));
    QTabWidget* notebook = page->impl().notebook();
    EXPECT_EQ(IWindow::id(notebook), w + 2);
    EXPECT_EQ(notebook->geometry(), QRect(30, 150, 750, 220));
    ASSERT_EQ(notebook->count(), 4);
    for (int n = 1; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(notebook->tabText(n - 1).toStdString(), "Control Port " + std::to_string(n));
        EXPECT_EQ(IWindow::id(&port(n)), w + 2 + static_cast<unsigned long>(n));
        EXPECT_EQ(port(n).getVBCCAntNamesItems(), model->antList(n));
        EXPECT_EQ(port(n).getNSBAntCountValue(), model->antCount(n));
        // The view's row count follows the model's count, not a fixed size.
        EXPECT_EQ(portImpl(n).container()->rowCount(), model->antCount(n));
    }
    EXPECT_EQ(cell(1, 0, 1), model->antList1()->at(0)->longName());
}

TEST_F(PortNames, ACountChangeKeepsNamesEditedOnThePage)
{
    // Port 2 starts with four antennas, so row 2 exists to be edited.
    ASSERT_EQ(model->antCount2(), 4);
    notebookShows(2);
    clickRow(2, 2);
    QLineEdit* longName = portImpl(2).longNameField();
    longName->selectAll();
    QTest::keyClicks(longName, "Renamed");
    // Each key reaches the model's entry at once, with no commit step.
    EXPECT_EQ(model->antList2()->at(2)->longName(), "Renamed");

    // Shrinking to 2 drops the entry at index 2 from antList2, but the base list keeps the edited
    // name.
    typeCount(2, "2");
    EXPECT_EQ(model->antCount2(), 2);
    EXPECT_EQ(model->antList2()->size(), 2u);
    EXPECT_EQ(port(2).getVBCCAntNamesItems(), model->antList2());
    // Merged into the base list before the count rebuilt the list.
    EXPECT_EQ(model->baseAntList2()->at(2)->longName(), "Renamed");

    // Growing back to 4 takes entry 2 from the base list, so the edit is shown again.
    typeCount(2, "4");
    ASSERT_EQ(model->antList2()->size(), 4u);
    EXPECT_EQ(model->antList2()->at(2)->longName(), "Renamed");
    EXPECT_EQ(cell(2, 2, 1), "Renamed");
    EXPECT_EQ(portImpl(2).container()->rowCount(), 4);
}

TEST_F(PortNames, MasksEditedOnThePageSurviveACountChange)
{
    clickRow(1, 3);
    // The high-byte button opens the mask window for the second mask byte.
    portImpl(1).highByteButton()->click();
    FwBitSelector* window = portImpl(1).maskWindow(2);
    ASSERT_NE(window, nullptr);
    window->impl().useBox(0)->click();
    window->impl().okButton()->click();
    // Clicking use box 0 clears bit 0 of the AND mask, leaving 0xfe.
    EXPECT_EQ(model->antList1()->at(3)->andMask2(), 0xfe);
    // Growing the count from 4 to 12 keeps the edited entry at row 3 and its mask.
    typeCount(1, "12");
    EXPECT_EQ(model->antCount1(), 12);
    EXPECT_EQ(model->antList1()->at(3)->andMask2(), 0xfe);
    EXPECT_EQ(portImpl(1).container()->rowCount(), 12);
}

// Port part 1 comes with the page, the others with their tab or the first
// model; asking for the model makes none.
TEST(PortNamesLifecycle, PortPartsTwoToFourWaitForTheirTabOrTheModel)
{
    QWidget top;
    NbpAntNb page(w, &top, &top, NbpAntNb::defaultFramingSpec());
    EXPECT_NE(page.impl().port(1), nullptr);
    EXPECT_EQ(page.getKT840TypeLogic(), nullptr);
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(page.impl().port(n), nullptr) << n;
    // Opening tab index 2 makes only part 3; part 2 stays absent.
    page.impl().notebook()->setCurrentIndex(2);
    EXPECT_NE(page.impl().port(3), nullptr);
    EXPECT_EQ(page.impl().port(2), nullptr);

    KT840TypeLogic model;
    // Handing over the model creates every missing part and fills each with its port's list.
    page.setKT840TypeLogic(&model);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(page.impl().port(n)->getVBCCAntNamesItems(), model.antList(n)) << n;
}

TEST_F(PortNames, ACountEventWithTheHeldCountRebuildsNothing)
{
    // Keeps the list pointer, so the check compares identity and not contents.
    const AntListPtr before = model->antList3();
    EventLog log(*model);
    // Sends the count event while the count is unchanged; neither the list nor the part's items
    // are replaced, and the model raises no antList3 event.
    port(3).notifyObservers(PoAntNames::nSBAntCountValueId);
    EXPECT_EQ(model->antList3(), before);
    EXPECT_EQ(port(3).getVBCCAntNamesItems(), before);
    EXPECT_EQ(log.count(KT840TypeLogic::antList3Id), 0u);
}

TEST_F(PortNames, HandingOverTheSameModelAgainSignalsNothing)
{
    EventLog log(*page);
    page->setKT840TypeLogic(model.get());
    EXPECT_TRUE(log.ids.empty());
    // Only a real change of model raises kT840TypeLogicId, once.
    page->setKT840TypeLogic(nullptr);
    EXPECT_EQ(log.count(NbpAntNb::kT840TypeLogicId), 1u);
}

TEST_F(PortNames, OpeningACardFileShowsItsAntennas)
{
    CardImage card = samples::distinctCard();
    // Five antennas are set for port 3; each is given a 16-byte long name at its slot and a 6-byte
    // short name 17 bytes further on.
    card.put16(120 + 2 * 2, 5); // port 3: five antennas
    for (int nr = 0; nr < 5; ++nr)
    {
        card.putText(samples::nameSlot(3, nr), 16, "Card 3." + std::to_string(nr));
        card.putText(samples::nameSlot(3, nr) + 17, 6, "C" + std::to_string(nr));
    }
    // Loading the sealed 2048-byte image makes every port show the card's counts, so ports 4 and 1
    // show 5 and 2 rows from distinctCard.
    const std::string bytes(reinterpret_cast<const char*>(samples::sealed(card).data()), 2048);
    dir.write("five.crd", bytes);
    model->setReadFile(dir.file("five.crd"));

    EXPECT_EQ(port(3).getNSBAntCountValue(), 5);
    ASSERT_EQ(portImpl(3).container()->rowCount(), 5);
    for (int nr = 0; nr < 5; ++nr)
    {
        EXPECT_EQ(cell(3, nr, 1), "Card 3." + std::to_string(nr));
        EXPECT_EQ(cell(3, nr, 0), "C" + std::to_string(nr));
    }
    EXPECT_EQ(portImpl(4).container()->rowCount(), 5);
    EXPECT_EQ(portImpl(1).container()->rowCount(), 2);
}

TEST_F(PortNames, SavingAfterEditsWritesNamesAndMasksIntoTheirSlots)
{
    clickRow(4, 1);
    QLineEdit* longName = portImpl(4).longNameField();
    longName->selectAll();
    QTest::keyClicks(longName, "Log periodic");
    QLineEdit* shortName = portImpl(4).shortNameField();
    shortName->selectAll();
    QTest::keyClicks(shortName, "LP");
    // The low-byte button opens the window for the first mask byte.
    portImpl(4).lowByteButton()->click();
    FwBitSelector* window = portImpl(4).maskWindow(1);
    ASSERT_NE(window, nullptr);
    window->impl().useBox(7)->click();    // AND bit 7 cleared
    window->impl().setClrBox(7)->click(); // OR bit 7 set
    window->impl().okButton()->click();

    model->setWriteFile(dir.file("saved.crd"));
    const std::string saved = dir.read("saved.crd");
    ASSERT_EQ(saved.size(), 2048u);
    auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(saved[at]); };
    const std::size_t slot = samples::nameSlot(4, 1);
    EXPECT_EQ(saved.substr(slot, 12), "Log periodic");
    EXPECT_EQ(saved.substr(slot + 17, 2), "LP");
    const std::size_t mask = samples::maskIndex(4, 1);
    // The AND word is stored low byte first, so clearing bit 7 leaves 0x7f in the low byte and the
    // high byte mirrors andMask2.
    EXPECT_EQ(u8(128 + 2 * mask), 0x7f); // AND, low byte first
    EXPECT_EQ(u8(128 + 2 * mask + 1), model->antList4()->at(1)->andMask2());
    // The OR table starts at 224; setting bit 7 gives 0x80.
    EXPECT_EQ(u8(224 + 2 * mask), 0x80); // OR
}

TEST_F(PortNames, WithoutAModelThePartsEditNothingAndFailNowhere)
{
    // Once the page drops the model, a count typed on the page no longer reaches it: the count
    // stays 4 and the list pointer is unchanged.
    page->setKT840TypeLogic(nullptr);
    const AntListPtr list = model->antList1();
    typeCount(1, "7");
    EXPECT_EQ(model->antCount1(), 4);
    EXPECT_EQ(model->antList1(), list);
    clickRow(1, 0);
    QTest::keyClicks(portImpl(1).longNameField(), "x");
    // The part still edits the entries it shows.
    EXPECT_EQ(list->at(0)->longName().back(), 'x');
}

TEST_F(PortNames, TheModelMayGoBeforeThePage)
{
    clickRow(1, 0);
    // Destroys the model while an entry is selected; the page must report no model and accept
    // further typing without failing.
    model.reset();
    EXPECT_EQ(page->getKT840TypeLogic(), nullptr);
    typeCount(1, "3");
    QTest::keyClicks(portImpl(1).longNameField(), "y");
}

} // namespace
