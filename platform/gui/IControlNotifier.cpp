/*
 * Attaches one notifier to each control, found by object name among the control's direct children
 * or created on first use. The constructor connects the control's Qt signals to notifyObservers
 * according to the control's kind. An event filter turns EnabledChange into enabledId. text and
 * setText dispatch on the control's class, and a label, which has no change signal, notifies from
 * setText only when its text really changes.
 */
#include <gui/IControlNotifier.hpp>

#include <gui/Latin1.hpp>

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

namespace
{
constexpr const char* notifierName = "kt_controlNotifier";
}

IControlNotifier& IControlNotifier::of(QWidget* control)
{
    // Direct children only, so the notifier of a control nested inside this one is never returned.
    auto* found = control->findChild<IControlNotifier*>(notifierName, Qt::FindDirectChildrenOnly);
    // Created with the control as its QObject parent, so it is destroyed with the control.
    return found ? *found : *new IControlNotifier(control);
}

IControlNotifier::IControlNotifier(QWidget* control)
    : QObject(control), control_(control), enabled_(!control->testAttribute(Qt::WA_ForceDisabled))
{
    // The name is how of() finds this notifier again; without it each call would add another.
    setObjectName(notifierName);
    control->installEventFilter(this);

    if (auto* edit = qobject_cast<QLineEdit*>(control))
    {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& t) { notifyObservers(textId, Latin1::fromQt(t)); });
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control))
    {
        connect(spin, &QSpinBox::valueChanged, this,
                [this](int v) { notifyObservers(valueId, v); });
        connect(spin, &QSpinBox::textChanged, this,
                [this](const QString& t) { notifyObservers(textId, Latin1::fromQt(t)); });
    }
    // QAbstractButton covers push, check and radio buttons, so every button sends both selectedId
    // and clickedId.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
    {
        connect(button, &QAbstractButton::toggled, this,
                [this](bool on) { notifyObservers(selectedId, on); });
        connect(button, &QAbstractButton::clicked, this, [this] { notifyObservers(clickedId); });
    }
}

bool IControlNotifier::isEnabled() const
{
    return enabled_;
}

void IControlNotifier::setEnabled(bool enable)
{
    if (control_)
        control_->setEnabled(enable);
    // Called directly because Qt sends no EnabledChange when a disabled parent already masks the
    // change. enabledChanged compares states, so a later EnabledChange event does not signal a
    // second time.
    enabledChanged();
}

QString IControlNotifier::text() const
{
    if (auto* label = qobject_cast<QLabel*>(control_))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control_))
        return edit->text();
    if (auto* spin = qobject_cast<QSpinBox*>(control_))
        return spin->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control_))
        return button->text();
    return {};
}

void IControlNotifier::setText(const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control_))
    {
        // The same text returns early: no repeated textId.
        if (label->text() == text)
            return;
        label->setText(text);
        notifyObservers(textId, Latin1::fromQt(text));
    }
    else if (auto* edit = qobject_cast<QLineEdit*>(control_))
    {
        // The line edit's textChanged connection signals textId for this change.
        edit->setText(text);
    }
    else if (auto* spin = qobject_cast<QSpinBox*>(control_))
    {
        // The text is read as a number: " 42 " sets 42, and a text that is not a number gives 0.
        // valueChanged fires only if the value differs.
        spin->setValue(text.trimmed().toInt());
    }
    else if (auto* button = qobject_cast<QAbstractButton*>(control_))
    {
        button->setText(text);
    }
}

bool IControlNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == control_ && event->type() == QEvent::EnabledChange)
        enabledChanged();
    // The event is never consumed; the control still receives it.
    return QObject::eventFilter(watched, event);
}

void IControlNotifier::enabledChanged()
{
    if (!control_)
        return;
    const bool own = !control_->testAttribute(Qt::WA_ForceDisabled);
    // Observers are told only of a real change of the control's own state.
    if (own == enabled_)
        return;
    enabled_ = own;
    notifyObservers(enabledId, own);
}
