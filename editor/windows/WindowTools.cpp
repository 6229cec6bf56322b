/*
 * Adapts Qt window geometry to Tools rectangles. Centring asks Tools for the new place and moves
 * the frame there, and installDesktop gives Tools the desktop rectangle.
 */
#include <windows/WindowTools.hpp>

#include <gui/IWindow.hpp>

#include <QWidget>

namespace
{
// Example: QRect(30, 30, 380, 130) becomes {30, 30, 410, 160}.
Tools::Rect toRect(const QRect& r)
{
    // Two corners: right and bottom lie one past the last pixel.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
} // namespace

Tools::Rect WindowTools::rectangle(const QWidget* window)
{
    return toRect(IWindow::rectangle(window));
}

void WindowTools::centerFrame(const Tools& tools, QWidget* frame, const Tools::Rect& reference)
{
    // A null frame is ignored.
    if (!frame)
        return;
    const Tools::Rect placed = tools.centerFrame(rectangle(frame), reference);
    IWindow::moveTo(frame, QPoint(placed.left, placed.top));
}

void WindowTools::installDesktop()
{
    Tools::setDesktopProvider([] { return toRect(IWindow::desktopRectangle()); });
}
