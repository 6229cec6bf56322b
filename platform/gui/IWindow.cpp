/*
 * Stores a window's name and identifier on the object itself, as its object name and a dynamic
 * property, and finds windows again by that identifier. It also reports rectangles: the frame for
 * top-level windows, and the place in the parent for the others.
 */
#include <gui/IWindow.hpp>

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

void IWindow::identify(QObject* window, const QString& name, unsigned long id)
{
    window->setObjectName(name);
    window->setProperty(idProperty, QVariant::fromValue<qulonglong>(id));
}

unsigned long IWindow::id(const QObject* window)
{
    const QVariant v = window ? window->property(idProperty) : QVariant();
    // A null or never-identified window reads as 0, so withId(root, 0) returns the first window
    // without an identifier.
    return v.isValid() ? static_cast<unsigned long>(v.toULongLong()) : 0;
}

QWidget* IWindow::withId(QWidget* root, unsigned long id)
{
    if (!root)
        return nullptr;
    if (IWindow::id(root) == id)
        return root;
    // findChildren searches all descendants, not only direct children.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (IWindow::id(w) == id)
            return w;
    return nullptr;
}

QRect IWindow::rectangle(const QWidget* window)
{
    if (!window)
        return desktopRectangle();
    return window->isWindow() ? window->frameGeometry() : window->geometry();
}

void IWindow::moveTo(QWidget* window, const QPoint& corner)
{
    // For a top-level window move() places the frame, as frameGeometry reports it.
    window->move(corner);
}

QRect IWindow::desktopRectangle()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the rectangle is invalid.
    return screen ? screen->geometry() : QRect();
}
