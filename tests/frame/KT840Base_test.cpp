/*
 * Tests the program's main frame and its model through FrameHarness, a fresh harness per test.
 * Each harness runs in its own temporary current folder and answers file dialogs and desktop opens
 * itself. start() builds Main, initialises it and activates the frame; the tests then drive it by
 * keys, menu triggers and tab changes. Identifiers are checked as the base W plus an offset. The
 * static tables (menu, accelerator, page) are checked directly, while lazy page creation, dialogs,
 * help and transfer failures are checked on the running frame.
 */
#include "FrameHarness.hpp"

#include <admin/NbpAdmin.hpp>
#include <gui/IWindow.hpp>
#include <model/AdCtrl.hpp>
#include <pages/NbpPW840.hpp>

#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

using namespace frametest;

namespace
{

TEST(KT840Base, StartsTitledAndCentredOnTheDesktop)
{
    FrameHarness h;
    KT840Base& f = h.start();
    EXPECT_EQ(f.windowTitle(), "KT840 Card Editor (1.07)");
    // The frame carries the base identifier W itself; every menu item, the notebook and the pages
    // are W plus an offset.
    EXPECT_EQ(IWindow::id(&f), W);
    EXPECT_TRUE(f.isVisible());
    // 830 x 520 with the title bar: the frame was centred before it was shown,
    // from (63, 109): corners (63,109)-(893,604) over (0,0)-(1280,1024).
    EXPECT_EQ(f.size(), QSize(830, 520 - IFrameWindow::titleBarHeight));
    // The frame's top-left corner is checked after the window system has added its margins, which
    // is why frameGeometry is used rather than geometry.
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(225, 265));
    // The message window exists, hidden.
    ASSERT_NE(h.impl().infoWindow(), nullptr);
    EXPECT_FALSE(h.impl().infoWindow()->isVisible());
    EXPECT_EQ(h.impl().infoWindow()->windowTitle(), "Info");
}

TEST(KT840Base, MenuTextsIdentifiersAndKeys)
{
    FrameHarness h;
    KT840Base& f = h.start();
    struct Row
    {
        unsigned long id;
        const char* text; // as Qt shows it: "&" marks the mnemonic
        const char* key;
    };
    const Row rows[] = {
        {W + 10, "&File", ""},
        {W + 14, "&Open... \tCtrl+O", "Ctrl+O"},
        {W + 15, "&New \tCtrl+N", "Ctrl+N"},
        {W + 17, "Save &as... \tCtrl+S", "Ctrl+S"},
        {W + 19, "E&xit \tF3", "F3"},
        {W + 11, "&Transfer", ""},
        {W + 22, "&Read Card \tCtrl+R", "Ctrl+R"},
        {W + 23, "&Write Card \tCtrl+W", "Ctrl+W"},
        {W + 25, "Eject Card \tCtrl+E", "Ctrl+E"},
        {W + 12, "Help", "F1"},
    };
    for (const Row& r : rows)
    {
        // item() takes an offset, not a full identifier: for example, W + 14 becomes 14, the Open
        // item.
        QAction* a = h.item(r.id - W);
        ASSERT_NE(a, nullptr) << r.id;
        EXPECT_EQ(a->text().toStdString(), r.text) << r.id;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.id;
        EXPECT_TRUE(a->isEnabled()) << r.id;
    }
    // The separators sit between the commands: 16 between New (15) and Save as (17), 18 between
    // Save as and Exit (19), and 24 between Write Card (23) and Eject Card (25).
    for (unsigned long sep : {16ul, 18ul, 24ul})
    {
        ASSERT_NE(h.item(sep), nullptr);
        EXPECT_TRUE(h.item(sep)->isSeparator());
    }
    // Offsets 13 and 21 have no menu item.
    EXPECT_EQ(h.item(13), nullptr);
    EXPECT_EQ(h.item(21), nullptr);

    // The bar: "~File", "~Transfer" with their items in order, "Help" a command of its own.
    QMenuBar* bar = f.menuBar();
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[0], h.item(10));
    EXPECT_EQ(bar->actions()[1], h.item(11));
    EXPECT_EQ(bar->actions()[2], h.item(12));
    EXPECT_EQ(bar->actions()[2]->menu(), nullptr);
    QList<QAction*> file = h.item(10)->menu()->actions();
    // The File menu holds offsets 14 to 19 in order, separators included; Transfer holds 22 to 25.
    ASSERT_EQ(file.size(), 6);
    EXPECT_EQ(IWindow::id(file[0]), W + 14);
    EXPECT_EQ(IWindow::id(file[5]), W + 19);
    QList<QAction*> transfer = h.item(11)->menu()->actions();
    ASSERT_EQ(transfer.size(), 4);
    EXPECT_EQ(IWindow::id(transfer[3]), W + 25);

    // The key table in its order.
    std::vector<std::string> keys;
    // Each accelerator command is an offset from W. Ctrl+O gives 15001 + 14 = 15015, the Open
    // item. Help (F1, offset 12) comes last in the table even though it is not last on the bar.
    for (const auto& k : KT840BaseImpl::acceleratorTable())
        keys.push_back(std::string(k.key) + ">" + std::to_string(W + k.command));
    EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+O>15015", "Ctrl+N>15016", "Ctrl+S>15018",
                                              "F3>15020", "Ctrl+R>15023", "Ctrl+W>15024",
                                              "Ctrl+E>15026", "F1>15013"}));
}

// The program's pages, the first rows of the page table.
TEST(KT840Base, TheSixPagesOfTheProgram)
{
    using Background = KT840BaseImpl::PageRow::Background;
    using Object = KT840BaseImpl::PageRow::Object;
    struct Row
    {
        const char* tab;
        Background background;
        Object object;
    };
    const Row rows[] = {
        {"1. Location of Rotators", Background::paleGray, Object::kT840TypeLogic},
        {"2. Type of Rotators", Background::paleGray, Object::kT840TypeLogic},
        {"3. Control Ports", Background::paleGray, Object::kT840TypeLogic},
        {"4. Port Names", Background::paleGray, Object::kT840TypeLogic},
        {"5. Calibration", Background::own, Object::kT840TypeLogic},
        {"6. Admin", Background::own, Object::adCtrl},
    };
    const auto& table = KT840BaseImpl::pageTable();
    // The table may hold more rows than the six checked here.
    ASSERT_GE(table.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_STREQ(table[i].tabText, rows[i].tab);
        EXPECT_EQ(table[i].background, rows[i].background) << rows[i].tab;
        EXPECT_EQ(table[i].object, rows[i].object) << rows[i].tab;
        // Page n sits at offset n + 2, so page 1 is at W+3 and page 6 (Admin) at W+8.
        EXPECT_EQ(KT840BaseImpl::pageOffset(i + 1), 3 + i) << rows[i].tab;
    }
}

// However many pages there are, no page window shares an offset with
// another window or a menu item of the frame.
TEST(KT840Base, PageOffsetsNeverMeetTheOtherOffsets)
{
    std::set<unsigned long> taken = {KT840BaseImpl::frameExtension, KT840BaseImpl::notebookId,
                                     KT840BaseImpl::waitWindowId, KT840BaseImpl::infoWindowId};
    for (const auto& row : KT840BaseImpl::menuTable())
        taken.insert(row.offset);
    // The fixed offsets are counted first, so the final size shows that all 40 page offsets were
    // new and distinct.
    const std::size_t others = taken.size();
    for (std::size_t n = 1; n <= 40; ++n)
    {
        const unsigned long offset = KT840BaseImpl::pageOffset(n);
        EXPECT_GT(offset, KT840BaseImpl::notebookId) << n;
        // insert() reports false when the offset is already taken, by another window, a menu item
        // or an earlier page.
        EXPECT_TRUE(taken.insert(offset).second) << "page " << n << " at W+" << offset;
    }
    EXPECT_EQ(taken.size(), others + 40);
}

TEST(KT840Base, EveryTabFromTheStartAndOnlyPageOneUntilATabIsSelected)
{
    FrameHarness h;
    h.start();
    KT840BaseImpl& impl = h.impl();
    QTabWidget* nb = impl.notebook();
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(IWindow::id(nb), W + 2);
    const auto& table = KT840BaseImpl::pageTable();
    const std::size_t pages = table.size();
    // The notebook has a tab for every table row from the start, even though only page 1's window
    // exists yet.
    ASSERT_EQ(static_cast<std::size_t>(nb->count()), pages);
    for (std::size_t i = 0; i < pages; ++i)
        EXPECT_STREQ(nb->tabText(static_cast<int>(i)).toLatin1().constData(), table[i].tabText);
    ASSERT_NE(impl.pageWindow(1), nullptr);
    EXPECT_EQ(IWindow::id(impl.pageWindow(1)), W + 3);
    for (std::size_t p = 2; p <= pages; ++p)
        EXPECT_EQ(impl.pageWindow(p), nullptr) << p;
    // Page numbers start at 1; 0 and one past the last page give no window.
    EXPECT_EQ(impl.pageWindow(0), nullptr);
    EXPECT_EQ(impl.pageWindow(pages + 1), nullptr);
    // The first page and the harness share one model object, and the model holds the frame's
    // AdCtrl.
    EXPECT_EQ(impl.page<NbpPW840>().getKT840TypeLogic(), &h.model());
    EXPECT_EQ(h.model().adCtrl(), &impl.adCtrl());

    // Index 5 is the sixth tab, Admin; selecting it creates page 6 at W+8.
    nb->setCurrentIndex(5);
    QWidget* admin = impl.pageWindow(6);
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(IWindow::id(admin), W + 8);
    EXPECT_EQ(impl.page<NbpAdmin>().getAdCtrl(), &impl.adCtrl());
    // Selecting a tab creates only that tab's page, so page 2 is still absent.
    EXPECT_EQ(impl.pageWindow(2), nullptr);
    nb->setCurrentIndex(0);
    nb->setCurrentIndex(5);
    EXPECT_EQ(impl.pageWindow(6), admin); // a second time creates nothing

    // Every tab shown once: each page exists with its identifier and object.
    for (std::size_t i = 0; i < pages; ++i)
    {
        // Selecting each tab in turn creates every remaining page.
        nb->setCurrentIndex(static_cast<int>(i));
        QWidget* window = impl.pageWindow(i + 1);
        ASSERT_NE(window, nullptr) << table[i].tabText;
        EXPECT_EQ(IWindow::id(window), W + KT840BaseImpl::pageOffset(i + 1));
        // Each page window is named with its tab text.
        EXPECT_EQ(window->objectName().toStdString(), table[i].tabText);
    }
    // The frame gives its pale gray to the pages whose row asks for it.
    const QColor gray = impl.pageWindow(1)->palette().color(QPalette::Window);
    for (std::size_t i = 0; i < pages; ++i)
        if (table[i].background == KT840BaseImpl::PageRow::Background::paleGray)
        {
            EXPECT_TRUE(impl.pageWindow(i + 1)->autoFillBackground()) << table[i].tabText;
            EXPECT_EQ(impl.pageWindow(i + 1)->palette().color(QPalette::Window), gray);
        }
    // Asking for QWidget rather than a page class throws std::out_of_range.
    EXPECT_THROW(impl.page<QWidget>(), std::out_of_range);
}

TEST(KT840Base, HelpOpensTheManualOfTheCurrentFolder)
{
    FrameHarness h;
    h.start();
    // F1 and the Help item each open the manual once, so the stub records two requests.
    h.key(Qt::Key_F1);
    h.item(KT840BaseImpl::menuHelp)->trigger();
    ASSERT_EQ(h.opened.size(), 2u);
    // The manual path is taken from the current folder, which the harness has set to its temporary
    // folder.
    EXPECT_EQ(std::filesystem::path(h.opened[0]), std::filesystem::current_path() / "Kt840Crd.pdf");
}

TEST(KT840Base, OpenAndSaveAsThroughTheDialogs)
{
    FrameHarness h;
    h.start();
    KT840TypeLogic& m = h.model();
    const std::string card = h.dir.file("one.crd");

    m.setCalRot1Pos0(4321);
    // The stubbed dialog returns this name, so Save as writes to it without user input.
    h.dialogAnswer = card;
    h.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(h.dialogTitles, (std::vector<std::string>{"Save Chipcard File"}));
    EXPECT_EQ(m.writeFile(), card);
    // A saved card is always 2048 bytes here.
    EXPECT_EQ(std::filesystem::file_size(card), 2048u);
    IVBFileDialog* save = h.impl().saveDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->okButtonText(), "Save");
    EXPECT_EQ(save->fileTypeFilter(), "*.crd");

    h.key(Qt::Key_N, Qt::ControlModifier); // a new card forgets the title
    EXPECT_NE(m.calRot1Pos0(), 4321);

    // Opening the saved file brings back the 4321 written before the new card.
    h.item(KT840BaseImpl::menuOpen)->trigger();
    EXPECT_EQ(h.dialogTitles.back(), "Open Chipcard File");
    EXPECT_EQ(m.calRot1Pos0(), 4321);
    EXPECT_EQ(m.readFile(), card);
    EXPECT_EQ(h.impl().openDialog()->okButtonText(), "Open");

    // Cancel changes nothing and shows nothing; a damaged file changes
    // nothing and says so.
    m.setCalRot1Pos0(17);
    // With no answer the stub returns nothing, which the frame takes as Cancel.
    h.dialogAnswer.reset();
    h.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(h.impl().infoWindow()->isVisible());
    // This file is the same size as a saved card but filled with one repeated byte, so it is read
    // as a damaged card.
    h.dir.write("bad.crd", std::string(2048, '\x01'));
    h.dialogAnswer = h.dir.file("bad.crd");
    h.key(Qt::Key_O, Qt::ControlModifier);
    // The damaged file leaves the value set before it, 17, untouched.
    EXPECT_EQ(m.calRot1Pos0(), 17);
    EXPECT_TRUE(h.impl().infoWindow()->isVisible());
}

TEST(KT840Base, FailedEjectAndReadShowTheLatestTextOverTheFrame)
{
    // The port path does not exist, so every transfer fails when it opens the port.
    FrameHarness h(FrameHarness::portConfig("/nonexistent/port"));
    KT840Base& f = h.start();
    FwInfo* info = h.impl().infoWindow();
    ASSERT_NE(info, nullptr);

    // Ctrl+E starts Eject, which fails at once and shows its message without a wait window.
    h.key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->getSTWaitText(), "Eject FAILED can't open /nonexistent/port");
    // Centred over the frame (within the window system's frame margins).
    const QPoint offCentre = info->frameGeometry().center() - f.frameGeometry().center();
    // A tolerance of 4 pixels allows for the window system's frame margins.
    EXPECT_LE(offCentre.manhattanLength(), 4);
    EXPECT_EQ(visibleWindows<FwWait>().size(), 0u); // no wait window for an eject

    // Again without OK in between: the same window with the latest text.
    h.key(Qt::Key_R, Qt::ControlModifier);
    // Read Card runs behind a wait window, so the test polls for up to 10 seconds for the failure
    // text.
    QTRY_VERIFY_WITH_TIMEOUT(
        info->getSTWaitText() == "Transfer FAILED can't open /nonexistent/port", 10000);
    // The same message window is reused rather than a second one being created.
    EXPECT_EQ(h.impl().infoWindow(), info);
    EXPECT_TRUE(info->isVisible());
    EXPECT_GE(info->width(), 380); // as wide as its text needs
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows<FwWait>().empty(), 10000);
    // After the failed read, the Read Card item is enabled again.
    EXPECT_TRUE(h.item(KT840BaseImpl::menuReadCard)->isEnabled());
}

} // namespace
