#pragma once

#include <QObject>

class QWidget;

// Keeps the accelerators of a frame window above its controls: a key that
// is the shortcut of one of the frame's enabled actions is not taken by the
// control that has the focus (a line edit claims Ctrl+E as "end of line"),
// so the action acts from every control of the frame. Owned by the frame;
// it watches the application's events while it lives.
class IAcceleratorFilter : public QObject
{
    Q_OBJECT
public:
    static IAcceleratorFilter* install(QWidget* frame);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit IAcceleratorFilter(QWidget* frame);

    QWidget* frame_;
};
