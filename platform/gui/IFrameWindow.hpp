#pragma once

#include <parts/IStandardNotifier.hpp>

#include <QMainWindow>
#include <QRect>

// A top-level frame window: title bar, optional menu bar and one client
// window. `parent` null means the desktop; the `owner` keeps the window on
// top of itself and takes it along when it goes. Like every part it is a
// notifier of its own.
//
// The rectangle is the frame's on the screen, title bar included: the client
// gets its height less titleBarHeight, so a window keeps the client size its
// layout was made for whatever the window manager draws around it.
class IFrameWindow : public QMainWindow, public IStandardNotifier
{
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 25;

    struct Style
    {
        bool visible = false;
        bool sizingBorder = true;
        bool minimizeButton = true;
        bool maximizeButton = true;
        bool dialog = false; // a dialog frame: no minimise or maximise button
        bool closeButton = true;
    };
    // A small fixed dialog frame, created hidden.
    static Style dialogStyle(bool closeButton)
    {
        Style s;
        s.sizingBorder = s.minimizeButton = s.maximizeButton = false;
        s.dialog = true;
        s.closeButton = closeButton;
        return s;
    }
    static Style defaultStyle() { return {}; }

    IFrameWindow(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                 const Style& style, const char* title);
    ~IFrameWindow() override;

    unsigned long id() const { return id_; }
    QWidget* owner() const { return owner_; }

    IFrameWindow& setClient(QWidget* client);
    QWidget* client() const;
    // Places the frame on the screen (title bar included, as in the constructor).
    IFrameWindow& setFrameRect(const QRect& rect);
    IFrameWindow& setBackgroundColor(const QColor& color);

signals:
    // The window was closed (it is hidden, not deleted).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    unsigned long id_;
    QWidget* owner_;
};
