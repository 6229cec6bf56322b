/*
 * Installed on the whole application. The filter looks only at ShortcutOverride events of widgets
 * inside the frame, not the frame itself. If the key exactly matches the shortcut of one of the
 * frame's enabled actions, it first sends the control a keepEditType event, then leaves the
 * override unaccepted so that Qt delivers the key as the shortcut.
 */
#include <gui/IAcceleratorFilter.hpp>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

IAcceleratorFilter::IAcceleratorFilter(QWidget* frame) : QObject(frame), frame_(frame) {}

IAcceleratorFilter* IAcceleratorFilter::install(QWidget* frame)
{
    auto* filter = new IAcceleratorFilter(frame);
    qApp->installEventFilter(filter);
    return filter;
}

QEvent::Type IAcceleratorFilter::keepEditType()
{
    // Registered on the first call and kept in a static, so every call returns the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool IAcceleratorFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    auto* control = static_cast<QWidget*>(watched);
    // Because the filter sees every window's events, controls in other top-level windows such as
    // dialogs are left alone.
    if (control == frame_ || control->window() != frame_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    // Only actions added to the frame itself are checked, not those of its child widgets.
    for (const QAction* action : frame_->actions())
    {
        if (action->isEnabled() && !action->shortcut().isEmpty() &&
            action->shortcut().matches(pressed) == QKeySequence::ExactMatch)
        {
            QEvent keep(keepEditType());
            QCoreApplication::sendEvent(control, &keep);
            // Left unaccepted, the override gives the key to the shortcut.
            event->ignore();
            // Returning true keeps the control from seeing the override at all.
            return true;
        }
    }
    return false;
}
