/*
 * Tests the size of the offscreen screen, frame window geometry and ownership, and finding
 * controls by id.
 */
#include <gui/ICanvas.hpp>
#include <gui/IFrameWindow.hpp>
#include <gui/IWindow.hpp>

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace
{

TEST(Offscreen, ScreenIs1280By1024)
{
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    // The geometry checks in this file assume the offscreen platform reports a 1280 x 1024 screen.
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(IWindow::desktopRectangle(), QRect(0, 0, 1280, 1024));
}

TEST(IFrameWindow, RectangleIncludesTheTitleBarAndOwnerTakesItAlong)
{
    auto* owner = new IFrameWindow(15001, nullptr, nullptr, QRect(63, 109, 830, 520), {}, "Owner");
    auto* child =
        new IFrameWindow(15021, nullptr, owner, QRect(30, 30, 380, 130), {}, "Please Wait");
    EXPECT_EQ(owner->windowTitle(), "Owner");
    EXPECT_EQ(owner->pos(), QPoint(63, 109));
    // The given rectangle includes the title bar, so the height here is 520 less titleBarHeight,
    // while the width stays at 830.
    EXPECT_EQ(owner->size(), QSize(830, 520 - IFrameWindow::titleBarHeight));
    EXPECT_TRUE(child->isWindow());
    // A frame window with an owner is a top-level window and starts hidden.
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(IWindow::id(child), 15021u);
    EXPECT_EQ(child->owner(), owner);

    // QPointer turns null once the child is destroyed along with its owner.
    QPointer<IFrameWindow> gone(child);
    delete owner;
    EXPECT_TRUE(gone.isNull());
}

TEST(IWindow, IdentifiersAndNamesFindControls)
{
    ICanvas page(15004, nullptr, nullptr, QRect(30, 30, 810, 360));
    auto* label = new QLabel(&page);
    // Gives the label both an object name and an id. withId then finds it, also finds the page by
    // its own id, and returns nullptr for an unknown id.
    IWindow::identify(label, "STHeading", 15004 + 1);
    EXPECT_EQ(IWindow::withId(&page, 15005), label);
    EXPECT_EQ(IWindow::withId(&page, 15004), &page);
    EXPECT_EQ(IWindow::withId(&page, 1), nullptr);
    EXPECT_EQ(page.findChild<QLabel*>("STHeading"), label);
    EXPECT_EQ(page.geometry(), QRect(30, 30, 810, 360));
}

} // namespace
