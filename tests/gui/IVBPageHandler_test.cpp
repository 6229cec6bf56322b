/*
 * Tests IVBPageHandler on a Notebook fixture: three IVBNotebookPages on one QTabWidget. The first
 * page already has its window, and the other two get theirs from callbacks passed to addPage. The
 * created counters record each real window creation, so the tests can check that a window is made
 * once, when its tab first becomes current, and never after stop().
 */
#include <gui/IVBNotebookPage.hpp>
#include <gui/IVBPageHandler.hpp>

#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{

// A notebook of three pages whose windows are made on demand, as a frame makes them.
struct Notebook
{
    QTabWidget tabs;
    std::array<std::unique_ptr<IVBNotebookPage>, 3> pages;
    std::array<QLabel*, 3> windows{};
    std::array<int, 3> created{};
    IVBPageHandler handler{&tabs};

    // Calling this again for a page that has a window does nothing, so created counts only real
    // creations.
    void create(int i)
    {
        if (windows[i])
            return;
        ++created[i];
        // The label is first parented to the tab widget; the PageWindowFillsItsTab test expects it
        // to end up inside the page's tab.
        windows[i] = new QLabel(QString("page %1").arg(i + 1), &tabs);
        pages[i]->setPageWindow(windows[i]);
    }

    Notebook()
    {
        tabs.resize(400, 300);
        // Page 0 gets its window before it is handed to the handler, which is why the tests start
        // from created {1, 0, 0}.
        pages[0] = std::make_unique<IVBNotebookPage>(&tabs);
        create(0);
        pages[0]->setTabText("1. One");
        pages[1] = std::make_unique<IVBNotebookPage>(&tabs, "2. Two");
        pages[2] = std::make_unique<IVBNotebookPage>(&tabs, "3. Three");
        for (int i = 0; i < 3; ++i)
            handler.addPage(*pages[i], [this, i] { create(i); });
        tabs.show();
    }
    ~Notebook()
    {
        // The handler is stopped before windows and pages are deleted, so no creation callback can
        // run while the notebook is torn down. Pages go last to first.
        handler.stop();
        for (int i = 2; i >= 0; --i)
        {
            delete windows[i];
            pages[i].reset();
        }
    }
};

TEST(IVBPageHandler, AllTabsFromTheStartPagesWhenFirstShown)
{
    Notebook nb;
    ASSERT_EQ(nb.tabs.count(), 3);
    EXPECT_EQ(nb.tabs.tabText(0), "1. One");
    EXPECT_EQ(nb.tabs.tabText(1), "2. Two");
    EXPECT_EQ(nb.tabs.tabText(2), "3. Three");
    // Three tabs exist from the start, but only page 0 has a window.
    EXPECT_EQ(nb.created, (std::array<int, 3>{1, 0, 0}));

    nb.tabs.setCurrentIndex(2);
    EXPECT_EQ(nb.created, (std::array<int, 3>{1, 0, 1}));
    EXPECT_EQ(nb.pages[2]->pageWindow(), nb.windows[2]);
    EXPECT_TRUE(nb.windows[2]->isVisible());

    nb.tabs.setCurrentIndex(0);
    // Coming back to page 2 finds its window through the guard in create and leaves its count at
    // 1.
    nb.tabs.setCurrentIndex(2); // a second time creates nothing
    nb.tabs.setCurrentIndex(1);
    EXPECT_EQ(nb.created, (std::array<int, 3>{1, 1, 1}));
}

TEST(IVBPageHandler, PageWindowFillsItsTab)
{
    Notebook nb;
    // The short wait lets pending events run before the window's geometry is compared with the
    // tab.
    QTest::qWait(1);
    QWidget* tab = nb.pages[0]->tab();
    EXPECT_EQ(nb.windows[0]->parentWidget(), tab);
    EXPECT_EQ(nb.windows[0]->geometry(), tab->rect());
}

TEST(IVBPageHandler, StoppedHandlerCreatesNothing)
{
    Notebook nb;
    nb.handler.stop();
    nb.tabs.setCurrentIndex(1);
    EXPECT_EQ(nb.created[1], 0);
}

} // namespace
