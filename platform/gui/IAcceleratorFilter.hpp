#pragma once

#include <QEvent>
#include <QObject>

class QWidget;

// Keeps the accelerators of a frame window above its controls: a key that
// is the shortcut of one of the frame's enabled actions is not taken by the
// control that has the focus (a line edit claims Ctrl+E as "end of line"),
// so the action acts from every control of the frame. Before the action
// acts, the control is sent keepEditType: a control that holds an edit of
// its own (an in-place editor) keeps it then, so the action sees it. Owned
// by the frame; it watches the application's events while it lives.
class IAcceleratorFilter : public QObject
{
    Q_OBJECT
public:
    static IAcceleratorFilter* install(QWidget* frame);
    // The type of the event sent to the control before a frame key acts.
    static QEvent::Type keepEditType();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit IAcceleratorFilter(QWidget* frame);

    QWidget* frame_;
};
