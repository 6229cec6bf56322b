/*
 * Sets up a QMainWindow frame from a Style. It chooses window flags for a dialog or a normal
 * window with the requested title-bar buttons, sets the id and Latin-1 title, applies the frame
 * rectangle and an optional fixed size, and shows the frame when visible. A frame rectangle's
 * height includes a title bar, which is subtracted to give the client height. closeEvent emits
 * closed only after the close is accepted.
 */
#include <gui/IFrameWindow.hpp>

#include <gui/ILooks.hpp>

#include <gui/IWindow.hpp>

#include <QCloseEvent>

IFrameWindow::IFrameWindow(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                           const Style& style, const char* title)
    : QMainWindow(parent ? parent : owner), id_(id), owner_(owner)
{
    Qt::WindowFlags flags = (style.dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (style.closeButton)
        flags |= Qt::WindowCloseButtonHint;
    // Minimize and maximize buttons are offered only to non-dialog frames.
    if (!style.dialog)
    {
        if (style.minimizeButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style.maximizeButton)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    setWindowFlags(flags);
    IWindow::identify(this, QString(), id);
    setWindowTitle(QString::fromLatin1(title ? title : ""));
    setFrameRect(rect);
    if (!style.sizingBorder)
        setFixedSize(size());
    if (style.visible)
        show();
}

IFrameWindow::~IFrameWindow() = default;

IFrameWindow& IFrameWindow::setClient(QWidget* client)
{
    setCentralWidget(client);
    return *this;
}

QWidget* IFrameWindow::client() const
{
    return centralWidget();
}

IFrameWindow& IFrameWindow::setFrameRect(const QRect& rect)
{
    // A height of no more than titleBarHeight is used whole rather than made zero or negative.
    const int clientHeight =
        rect.height() > titleBarHeight ? rect.height() - titleBarHeight : rect.height();
    // A fixed frame, where the minimum equals the maximum and is not zero, would clamp a plain
    // resize, so its fixed size is set again instead.
    if (minimumSize() == maximumSize() && minimumWidth() > 0)
        setFixedSize(rect.width(), clientHeight);
    else
        resize(rect.width(), clientHeight);
    move(rect.topLeft());
    return *this;
}

IFrameWindow& IFrameWindow::setBackgroundColor(const QColor& color)
{
    ILooks::setBackground(this, color);
    return *this;
}

void IFrameWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // A close that a handler ignored emits nothing.
    if (event->isAccepted())
        emit closed();
}
