/*
 * Tests of the wait and info windows. Only the first wait window is given an owner, and the others
 * have none. Children are found by numeric id through IWindow::withId, and events are observed by
 * attaching IVBConnection callbacks to a window under an event id. The tests call
 * enableNotification before changing texts or attaching. The checks cover titles, default texts,
 * child geometry, centring over the owner, which text changes raise events, how far a progress
 * change repaints, and that OK hides the info window before its click event runs.
 */
#include <gui/IWindow.hpp>
#include <parts/IVBConnection.hpp>
#include <windows/FwInfo.hpp>
#include <windows/FwInfoImpl.hpp>
#include <windows/FwWait.hpp>
#include <windows/FwWaitImpl.hpp>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(FwWait, StartsWithADashAndCentresOverItsOwnerWhenReady)
{
    // The owner only gives the wait window a rectangle to centre over; it is never shown.
    IFrameWindow owner(15001, nullptr, nullptr, QRect(100, 50, 830, 520), {}, "owner");
    FwWait wait(15021, nullptr, &owner, FwWait::defaultFramingSpec(), FwWait::defaultStyle(),
                FwWait::defaultTitle());
    EXPECT_EQ(wait.windowTitle(), "Please Wait");
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(wait.getSTWaitText(), "-");
    EXPECT_EQ(wait.getSTProgressText(), "");
    EXPECT_EQ(IWindow::withId(&wait, 15022)->objectName(), "STWaitText");
    EXPECT_EQ(IWindow::withId(&wait, 15023)->geometry(), QRect(17, 48, 340, 28));
    // The client id resolves to the same widget that client() returns, so both ways of reaching
    // the client area agree.
    EXPECT_EQ(IWindow::withId(&wait, IWindow::clientId), wait.client());

    wait.enableNotification();
    wait.initializePart();
    // Owner (100,50)-(930,545) centre (515,297); wait 380 x 105: (325,245).
    EXPECT_EQ(wait.pos(), QPoint(325, 245));
}

TEST(FwWait, TextChangesSignalTheirEvents)
{
    FwWait wait(15021, nullptr, nullptr, FwWait::defaultFramingSpec(), FwWait::defaultStyle(),
                FwWait::defaultTitle());
    wait.enableNotification();
    std::vector<std::string> events;
    // Each callback records the text at the moment its event fires, so the log shows both the
    // order of events and the value a listener sees.
    IVBConnection w([&] { events.push_back("wait:" + wait.getSTWaitText()); });
    IVBConnection p([&] { events.push_back("progress:" + wait.getSTProgressText()); });
    w.attach(wait, FwWait::sTWaitTextId);
    p.attach(wait, FwWait::sTProgressTextId);
    wait.setSTWaitText("Receive chipcard data from KT840");
    wait.setSTProgressText("Block OK Nr:0");
    // Setting the same progress text a second time must raise no event, hence only two entries are
    // expected.
    wait.setSTProgressText("Block OK Nr:0");
    EXPECT_EQ(events, (std::vector<std::string>{"wait:Receive chipcard data from KT840",
                                                "progress:Block OK Nr:0"}));
}

// The widgets of a window that paint, and where, in window coordinates.
class PaintLog : public QObject
{
public:
    // The filter goes on the application, not the window, because paint events are sent to each
    // child widget and a filter on the window would see only the window's own events.
    explicit PaintLog(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    std::vector<QWidget*> widgets;
    QRegion painted;

protected:
    // Records each paint of the window or a descendant, with the painted region moved into window
    // coordinates. For example, a child at (17,48) painting its local (0,0,340,28) adds
    // (17,48,340,28). Returning false lets the paint proceed normally.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && (w == window_ || window_->isAncestorOf(w)))
        {
            widgets.push_back(w);
            const QRegion r = static_cast<QPaintEvent*>(e)->region();
            painted += r.translated(w->mapTo(window_, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* window_;
};

// A block's progress repaints the progress line and nothing beneath it, and
// the line still looks like the window around it.
TEST(FwWait, ANewProgressTextRepaintsItsLineOnly)
{
    FwWait wait(15021, nullptr, nullptr, FwWait::defaultFramingSpec(), FwWait::defaultStyle(),
                FwWait::defaultTitle());
    wait.enableNotification();
    wait.setSTWaitText("Send chipcard data to KT840");
    wait.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
    QWidget* line = IWindow::withId(&wait, 15023);
    const QRect lineRect(line->mapTo(&wait, QPoint(0, 0)), line->size());
    // Three successive block texts check that no change, the first or a later one, widens the
    // repaint.
    for (int k = 0; k < 3; ++k)
    {
        // A fresh log per iteration limits the record to the paints caused by this one text
        // change, since its destructor removes the filter.
        PaintLog log(&wait);
        wait.setSTProgressText(("Block OK Nr:" + std::to_string(k)).c_str());
        // Waits for the first paint, then pauses briefly so that any further, unwanted paints land
        // in the log before it is checked.
        QTRY_VERIFY(!log.widgets.empty());
        QTest::qWait(20);
        EXPECT_EQ(log.widgets, std::vector<QWidget*>{line}) << k;
        // Subtracting the line's rectangle leaves nothing only when every painted area lies inside
        // the line.
        EXPECT_TRUE((log.painted - QRegion(lineRect)).isEmpty()) << k;
    }
    const QImage shot = wait.grab().toImage();
    // A pixel just inside the line's bottom-right corner must match one near the window's top-left
    // corner, so the line's background equals the window's.
    EXPECT_EQ(shot.pixel(lineRect.bottomRight() - QPoint(1, 1)), shot.pixel(QPoint(4, 4)));
}

TEST(FwInfo, OkHidesFirstThenSignalsAndTheSizeFollowsTheText)
{
    FwInfo info(15027, nullptr, nullptr, FwInfo::defaultFramingSpec(), FwInfo::defaultStyle(),
                FwInfo::defaultTitle());
    info.enableNotification();
    info.initializePart();
    EXPECT_EQ(info.windowTitle(), "Info");
    EXPECT_FALSE(info.isVisible());
    auto* ok = qobject_cast<QPushButton*>(IWindow::withId(&info, 15029));
    ASSERT_NE(ok, nullptr);
    QWidget* text = IWindow::withId(&info, 15028);
    // A long text widens the window and wraps, the button below it.
    info.setSTWaitText(std::string(300, 'x').c_str());
    EXPECT_GT(info.width(), 380);
    EXPECT_GT(text->height(), 30);
    EXPECT_GE(ok->y(), text->geometry().bottom());
    // A short one brings back the designed window.
    info.setSTWaitText("Transfer FAILED !");
    info.show();
    // After the long text, the short one must bring the window back to exactly 380 by 95.
    EXPECT_EQ(info.size(), QSize(380, 95));
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(167, 56, 39, 25));
    EXPECT_EQ(text->geometry(), QRect(17, 17, 340, 30));

    bool visibleAtClick = true;
    int clicks = 0;
    IVBConnection c(
        [&]
        {
            ++clicks;
            // Reading visibility inside the callback shows whether the window was already hidden
            // when the click event fired.
            visibleAtClick = info.isVisible();
        });
    c.attach(info, FwInfo::pBOKButtonClickEventId);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(visibleAtClick);
    EXPECT_FALSE(info.isVisible());
}

} // namespace
