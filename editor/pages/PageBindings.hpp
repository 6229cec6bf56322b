#pragma once

#include <gui/IControlNotifier.hpp>
#include <gui/INumberValidator.hpp>
#include <gui/Latin1.hpp>
#include <model/CardLayout.hpp>
#include <parts/IVBBinding.hpp>
#include <parts/IVBVariablePartPointer.hpp>
#include <text/IStringConv.hpp>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rule of a number field for a card field of `range`: the decimal
// numbers from its least to its largest value, or its hexadecimal digits.
inline constexpr INumberValidator::Number decimalRule(card::ValueRange range)
{
    return INumberValidator::Number::decimal(range.min, range.max);
}
inline constexpr INumberValidator::Number hexRule(card::ValueRange range)
{
    return INumberValidator::Number::hex(static_cast<uint32_t>(range.max));
}

// The bindings of one page between its controls and the attributes of the
// object its variable holds. Each binding has up to three connections that
// share one busy flag:
//   - control side: the control's change event runs toModel, only while the
//     variable has a target;
//   - object side: the attribute's event, relayed by the variable, runs toControl;
//   - initialize: the variable's initialize event runs toControl (a new
//     target) or toModel (initialize towards the object).
// Destroying the bindings detaches them, the last made first. Every
// connection is made by the page's factory, so it is of the page's own
// connection class (MemberConnection<NbpRotorImpl>, ...).
//
//     bindings.checkBox(cbPresent, KT840TypeLogic::axisI2cRemoteId,
//         [](KT840TypeLogic& m) { return m.isAxisI2cRemote(); },
//         [](KT840TypeLogic& m, int32_t v) { m.enableAxisI2cRemote(v); });
template <class Model> class PageBindings
{
public:
    using Variable = IVBVariablePartPointer<Model>;
    using ToControl = std::function<void(Model&)>;
    using ToModel = std::function<void(Model&)>;
    template <class V> using Getter = std::function<V(Model&)>;
    template <class V> using Setter = std::function<void(Model&, V)>;
    using Factory = std::function<std::unique_ptr<IVBConnection>(IVBConnection::Action)>;

    // Without a factory the connections are plain IVBConnection objects.
    explicit PageBindings(Variable& variable, Factory factory = {})
        : variable_(variable), factory_(std::move(factory))
    {
    }
    PageBindings(const PageBindings&) = delete;
    PageBindings& operator=(const PageBindings&) = delete;
    ~PageBindings() { clear(); }

    // The general object binding; an empty event id or action leaves that
    // connection out. The control's notifications are switched on.
    IVBBinding& object(QWidget* control, INotificationId controlEvent, INotificationId modelEvent,
                       ToControl toControl, ToModel toModel)
    {
        IStandardNotifier* source =
            control && !controlEvent.empty() && toModel ? controlSide(control) : nullptr;
        return object(source, control, controlEvent, modelEvent, std::move(toControl),
                      std::move(toModel));
    }

    // The same with any notifier on the control side (an embedded panel, for
    // one). `window` is what the actions touch: once it is gone they do nothing.
    IVBBinding& object(IStandardNotifier* source, QObject* window, INotificationId sourceEvent,
                       INotificationId modelEvent, ToControl toControl, ToModel toModel)
    {
        auto binding = std::make_unique<IVBBinding>();
        Variable& var = variable_;
        auto runToControl =
            [&var, toControl, guard = QPointer<QObject>(window), hasWindow = window != nullptr]
        {
            if (toControl && (guard || !hasWindow) && var.target())
                toControl(*var.target());
        };
        auto runToModel = [&var, toModel, guard = QPointer<QObject>(window)]
        {
            if (toModel && guard && var.target())
                toModel(*var.target());
        };
        if (source && !sourceEvent.empty() && toModel)
            controlSides_.push_back(&connect(*binding, *source, sourceEvent, runToModel));
        if (!modelEvent.empty() && toControl)
            connect(*binding, var, modelEvent, runToControl);
        connect(*binding, var, IVBVariableClassBase::initializeId,
                [runToControl, runToModel](const INotificationEvent& e)
                {
                    if (IVBVariableClassBase::directionOf(e) ==
                        IVBVariableClassBase::Direction::toControls)
                        runToControl();
                    else
                        runToModel();
                });
        bindings_.push_back(std::move(binding));
        return *bindings_.back();
    }

    // A check box's selected state and an integer flag.
    IVBBinding& checkBox(QAbstractButton* box, INotificationId modelEvent, Getter<int32_t> get,
                         Setter<int32_t> set)
    {
        return object(
            box, IControlNotifier::selectedId, modelEvent,
            [box, get](Model& m) { box->setChecked(get(m) != 0); },
            [box, set](Model& m) { set(m, box->isChecked() ? 1 : 0); });
    }

    // An entry field's text and a text attribute (bytes shown as Latin-1).
    IVBBinding& entryText(QLineEdit* field, INotificationId modelEvent, Getter<std::string> get,
                          Setter<const std::string&> set)
    {
        return object(
            field, IControlNotifier::textId, modelEvent,
            [field, get](Model& m) { field->setText(Latin1::toQt(get(m))); },
            [field, set](Model& m) { set(m, Latin1::fromQt(field->text())); });
    }

    // An entry field's text read as a decimal integer (a sign and digits; an
    // empty field is 0) for a card field of `range` (numberField).
    IVBBinding& entryInt(QLineEdit* field, INotificationId modelEvent, Getter<int32_t> get,
                         Setter<int32_t> set, card::ValueRange range)
    {
        return numberField(
            {field, decimalRule(range), controlSide(field), IControlNotifier::textId}, modelEvent,
            Show{[field, get](Model& m) { field->setText(QString::number(get(m))); }},
            Take{[field, set](Model& m)
                 { set(m, IStringConv::asInt32(Latin1::fromQt(field->text()))); }});
    }

    // An entry field's hexadecimal text ("0x" allowed before the digits) and
    // a text attribute, stored without the blanks around it (the blanks the
    // field's rule allows), for a card field of `range` (numberField).
    IVBBinding& entryHex(QLineEdit* field, INotificationId modelEvent, Getter<std::string> get,
                         Setter<const std::string&> set, card::ValueRange range)
    {
        return numberField(
            {field, hexRule(range), controlSide(field), IControlNotifier::textId}, modelEvent,
            Show{[field, get](Model& m) { field->setText(Latin1::toQt(get(m))); }},
            Take{[field, set](Model& m)
                 { set(m, std::string(IStringConv::trimBlanks(Latin1::fromQt(field->text())))); }});
    }

    // A number field: the field, the numbers of its card field, and where
    // its text changes (`sourceEvent` of `source`: the field's own notifier,
    // or a panel that relays the field's text).
    struct NumberField
    {
        QLineEdit* field;
        INumberValidator::Number number;
        IStandardNotifier* source;
        INotificationId sourceEvent;
    };
    // Its two directions, each a type of its own so that one cannot stand
    // for the other: Show writes the stored value into the field, Take
    // stores the field's text.
    struct Show
    {
        ToControl write;
    };
    struct Take
    {
        ToModel store;
    };

    // The rule of every number field: the field refuses at the key and on a
    // paste every text that reads neither as one of the card field's numbers
    // nor as the start of one (INumberValidator). `take` stores the text when
    // it reads whole as such a number; an edit that ends (Enter, or the focus
    // leaving) shows the stored value again.
    IVBBinding& numberField(const NumberField& f, INotificationId modelEvent, Show show, Take take)
    {
        const INumberValidator* rule = INumberValidator::install(f.field, f.number);
        showsStoredValue(f.field, show.write);
        return object(
            f.source, f.field, f.sourceEvent, modelEvent, show.write,
            [field = QPointer<QLineEdit>(f.field), rule, store = std::move(take.store)](Model& m)
            {
                // The rule is the field's own: it goes with the field.
                if (field && rule->takes(field->text()))
                    store(m);
            });
    }

    // When an edit of `field` is taken (Enter, or the focus leaves it) the
    // field shows again what the object holds.
    void showsStoredValue(QLineEdit* field, ToControl show)
    {
        Variable& var = variable_;
        // Made on the bindings' own context, so it ends with them.
        QObject::connect(field, &QLineEdit::editingFinished, &context_,
                         [&var, show = std::move(show)]
                         {
                             if (var.target())
                                 show(*var.target());
                         });
    }

    // A spin box's value and an integer attribute. Only a value the user
    // changed is stored: Return signals the shown value again, and a value
    // beyond the spin box's range is shown at its nearest end, not stored.
    IVBBinding& spinValue(QSpinBox* spin, INotificationId modelEvent, Getter<int32_t> get,
                          Setter<int32_t> set)
    {
        auto shown = std::make_shared<int>(spin->value());
        return object(
            spin, IControlNotifier::valueId, modelEvent,
            [spin, get, shown](Model& m)
            {
                spin->setValue(get(m));
                *shown = spin->value();
            },
            [spin, set, shown](Model& m)
            {
                if (spin->value() == *shown)
                    return;
                *shown = spin->value();
                set(m, *shown);
            });
    }

    // A control's own enabled state and an integer flag, both ways.
    IVBBinding& enabledState(QWidget* control, INotificationId modelEvent, Getter<int32_t> get,
                             Setter<int32_t> set)
    {
        return object(
            control, IControlNotifier::enabledId, modelEvent,
            [control, get](Model& m) { IControlNotifier::of(control).setEnabled(get(m) != 0); },
            [control, set](Model& m)
            { set(m, IControlNotifier::of(control).isEnabled() ? 1 : 0); });
    }

    // A control binding: the check box's selected state and the target's own
    // enabled state, each copied into the other; works without an object.
    IVBBinding& enables(QAbstractButton* box, QWidget* target)
    {
        auto binding = std::make_unique<IVBBinding>();
        IControlNotifier& from = IControlNotifier::of(box);
        IControlNotifier& to = IControlNotifier::of(target);
        from.enableNotification();
        to.enableNotification();
        QPointer<QAbstractButton> b(box);
        QPointer<QWidget> t(target);
        connect(*binding, from, IControlNotifier::selectedId,
                [b, t]
                {
                    if (b && t)
                        IControlNotifier::of(t).setEnabled(b->isChecked());
                });
        connect(*binding, to, IControlNotifier::enabledId,
                [b, t]
                {
                    if (b && t)
                        b->setChecked(IControlNotifier::of(t).isEnabled());
                });
        bindings_.push_back(std::move(binding));
        return *bindings_.back();
    }

    // A lone connection of the page: `event` of `source` runs `action`.
    IVBBinding& observe(IStandardNotifier& source, INotificationId event,
                        std::function<void()> action)
    {
        auto binding = std::make_unique<IVBBinding>();
        connect(*binding, source, event, std::move(action));
        bindings_.push_back(std::move(binding));
        return *bindings_.back();
    }

    // A promoted control attribute: the control's `event` makes the part
    // signal `partEvent`.
    IVBBinding& promote(QWidget* control, INotificationId event, IStandardNotifier& part,
                        INotificationId partEvent)
    {
        IControlNotifier& n = IControlNotifier::of(control);
        n.enableNotification();
        return observe(n, event, [&part, partEvent] { part.notifyObservers(partEvent); });
    }

    std::size_t size() const { return bindings_.size(); }

    // Fires the control side of every object binding once, in the order they
    // were made: the connect step of the object variable. Without a target
    // nothing is written.
    void fireControlSides()
    {
        for (IVBConnection* c : controlSides_)
            c->fire();
    }

    // Detaches and deletes every binding, the last made first.
    void clear()
    {
        controlSides_.clear();
        while (!bindings_.empty())
            bindings_.pop_back();
    }

private:
    // The notifier of a control's own events, switched on.
    static IStandardNotifier* controlSide(QWidget* control)
    {
        IControlNotifier& n = IControlNotifier::of(control);
        n.enableNotification();
        return &n;
    }

    IVBConnection& connect(IVBBinding& binding, IStandardNotifier& source, INotificationId event,
                           std::function<void()> action)
    {
        return connect(binding, source, event,
                       [a = std::move(action)](const INotificationEvent&) { a(); });
    }
    IVBConnection& connect(IVBBinding& binding, IStandardNotifier& source, INotificationId event,
                           IVBConnection::Action action)
    {
        if (!factory_)
            return binding.connect(source, event, std::move(action));
        return binding.adopt(factory_(std::move(action)), source, event);
    }

    Variable& variable_;
    Factory factory_;
    QObject context_;
    std::vector<std::unique_ptr<IVBBinding>> bindings_;
    std::vector<IVBConnection*> controlSides_;
};
