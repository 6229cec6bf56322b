#pragma once

// The part framework: notifiers, connections, bindings, variable parts and
// creation brackets. No toolkit; the Qt layer adapts widgets to notifiers.
//
// ---------------------------------------------------------------------------
// 1. A part: a notifier with attributes. Each attribute has a getter, a
//    setter that signals only on a change, and an id "Class::attribute".
//
//     class Valve : public IStandardNotifier {
//     public:
//         static constexpr INotificationId flowId = "Valve::flow";
//         static constexpr INotificationId nameId = "Valve::name";
//
//         int32_t flow() const { return flow_; }
//         Valve& setFlow(int32_t v) { changeValue(flow_, v, flowId); return *this; }
//         const std::string& name() const { return name_; }
//         Valve& setName(const std::string& v) { changeValue(name_, v, nameId); return *this; }
//         Valve& initializePart() {
//             notifyObservers(IVBMiscellaneousIds::readyId);
//             return *this;
//         }
//     private:
//         int32_t flow_ = 0;
//         std::string name_;
//     };
//
//     Valve v;
//     v.enableNotification();          // off until enabled
//     v.initializePart();
//
//    Attribute-heavy parts (KT840TypeLogic, AdCtrl, NameObject, CrdKT840)
//    list their attributes once, all in one form: a macro of rows
//    X(kind, name, Name) in the order of the accessors.
//
//     #define VALVE_ATTRIBUTES(X) X(INT, flow, Flow) X(TEXT, name, Name)
//
//    The kind is a word of the part's own that names the accessor shape
//    and the setter rule; the comment above each list says what its kinds
//    mean. Every expansion defines its macros, expands the list and
//    undefines them at once, so only the list reaches the includers. An
//    expansion that differs by kind dispatches on it:
//
//     #define VALVE_ID(kind, name, Name) static constexpr INotificationId name##Id = ...;
//     VALVE_ATTRIBUTES(VALVE_ID)
//     #undef VALVE_ID
//
//     #define VALVE_DECLARE_INT(name, Name) int32_t name() const; ...
//     #define VALVE_DECLARE_TEXT(name, Name) const std::string& name() const; ...
//     #define VALVE_DECLARE(kind, name, Name) VALVE_DECLARE_##kind(name, Name)
//     VALVE_ATTRIBUTES(VALVE_DECLARE)
//     #undef VALVE_DECLARE
//     #undef VALVE_DECLARE_INT
//     #undef VALVE_DECLARE_TEXT
//
//    A setter that breaks its kind's rule is written by hand; the setter
//    expansion gives that kind nothing. A test walks each table: the count
//    of attributes and ids, each id's text, and that a new value signals
//    exactly once and the stored value not at all.
//    A part without a notifier base hands one out through notifier(),
//    usually its implementation object, an IVBNonGUIPartImplBase<Part>
//    (see Tools); partNotifier(part) gives the right one in both cases.
//
// 2. A connection: one event of one notifier runs one action.
//
//     IVBConnection c([&] { gauge.show(v.flow()); });
//     c.attach(v, Valve::flowId);
//     c.fire();                        // once now, as if the event had come
//
//    The action may take the event: [&](const INotificationEvent& e) {...};
//    e.notifier(), e.notificationId(), e.eventDataAs<T>() (optional payload).
//    Observers of one id run in attach order; notify is synchronous and
//    survives observers attaching, detaching or deleting during dispatch.
//    Destroying an observer detaches it; destroying a notifier detaches its
//    observers and calls their notifierDeleted.
//
// 3. A binding: a two-way copy between a control and a model attribute
//    through a variable. Its connections share one busy flag, so neither
//    direction answers the echo of the other.
//
//     IVBVariablePartPointer<Valve> var;        // target not owned
//     IVBBinding flow;
//     auto toControl = [&] { field.setText(std::to_string(var->flow())); };
//     flow.connect(var, Valve::flowId, toControl);                  // model -> control
//     flow.connect(var, IVBVariableClassBase::initializeId, toControl);
//     flow.connect(field, Field::textId, [&] {                      // control -> model
//         if (var.target()) var->setFlow(std::atoi(field.text().c_str()));
//     });
//     var.setTarget(&valve);   // initializeId: the control shows valve's flow
//     var.setTarget(&valve);   // same target: nothing
//     var.setTarget(nullptr);  // targetId only; control keeps its text
//
//    A hand-written connection with a flag of its own:
//     IVBBusyFlag busy;
//     IVBConnection a(actionA, busy), b(actionB, busy);
//    or inside an action:  ConnectionGuard g(busy); if (!g) return;
//
//    A variable forwards every event of its target (the variable is the
//    event's source), signals initializeId (payload Direction::toControls)
//    and then targetId on a new target, and targetId alone when the target
//    becomes null, also when the target's notifier is destroyed.
//
// 4. The creation bracket: connect steps run when each bracket closes,
//    inner brackets first.
//
//     void FrameImpl::createModel() {
//         if (model_) return;
//         IVBCreationBracket bracket([this] { modelConn_.fire(); });
//         model_ = new Model;
//         model_->enableNotification();
//         modelConn_.attach(*model_, Model::busyId);
//     }
//
// 5. Threads: a notifier is used on the thread that created it (or adopted
//    it through adoptCurrentThread); debug builds abort on a foreign thread
//    unless allowAnyThread() was called.
// ---------------------------------------------------------------------------

#include <parts/ConnectionGuard.hpp>
#include <parts/INotificationEvent.hpp>
#include <parts/INotificationId.hpp>
#include <parts/INotificationObserver.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBinding.hpp>
#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBConnection.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <parts/IVBNonGUIPartImplBase.hpp>
#include <parts/IVBVariableClassBase.hpp>
#include <parts/IVBVariablePartPointer.hpp>
