#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QObject;
class QWidget;

// Window services the parts expect of every window: an identifier, a name
// that tests find it by, and its rectangle in the coordinates of its parent
// (the screen's for top-level windows).
class IWindow
{
public:
    // Client canvas of a frame window.
    static constexpr unsigned long clientId = 0x8008;
    static constexpr const char* idProperty = "windowId";

    // Object name `name`, window identifier `id` as the property "windowId"
    // (windows, and menu items, which are no windows in Qt).
    static void identify(QObject* window, const QString& name, unsigned long id);
    // The identifier given by identify, 0 when none.
    static unsigned long id(const QObject* window);
    // The first descendant of `root` (or root itself) with identifier `id`.
    static QWidget* withId(QWidget* root, unsigned long id);

    // The rectangle of a window: a top-level window's frame on the screen,
    // any other window's place in its parent. Null means the desktop.
    static QRect rectangle(const QWidget* window);
    // Moves a window so that its rectangle starts at `corner`.
    static void moveTo(QWidget* window, const QPoint& corner);
    // The desktop: the primary screen.
    static QRect desktopRectangle();
};
