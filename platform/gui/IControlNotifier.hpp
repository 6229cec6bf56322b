#pragma once

#include <parts/IStandardNotifier.hpp>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Turns the Qt signals of one control into notifier events. Found or created
// with of(); it is a child of the control and dies with it. Like every
// notifier it signals nothing until enableNotification.
//
//   textId      a line edit's or spin box's text changed, or setText changed it
//               (data: the text as std::string, Latin-1)
//   selectedId  a check box or radio button was toggled (data: bool)
//   valueId     a spin box's value changed (data: int)
//   clickedId   a button was clicked
//   enabledId   the control's own enabled state changed (data: bool); a
//               parent's state does not count. Set it through setEnabled to be
//               sure of the event while a parent is disabled.
class IControlNotifier : public QObject, public IStandardNotifier
{
    Q_OBJECT
public:
    static constexpr INotificationId textId = "IControlNotifier::text";
    static constexpr INotificationId selectedId = "IControlNotifier::selected";
    static constexpr INotificationId valueId = "IControlNotifier::value";
    static constexpr INotificationId clickedId = "IControlNotifier::clicked";
    static constexpr INotificationId enabledId = "IControlNotifier::enabled";

    static IControlNotifier& of(QWidget* control);

    QWidget* control() const { return control_; }

    // The control's own enabled state (not its parent's).
    bool isEnabled() const;
    void setEnabled(bool enable);

    // The text of a label, line edit, button or spin box.
    QString text() const;
    // Sets the text; a label, which has no signal of its own, signals textId here.
    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit IControlNotifier(QWidget* control);
    void enabledChanged();

    QPointer<QWidget> control_;
    bool enabled_;
};
