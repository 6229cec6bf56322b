#pragma once

#include <parts/INotificationObserver.hpp>
#include <parts/IVBBusyFlag.hpp>

#include <any>
#include <functional>
#include <optional>
#include <string>

class IStandardNotifier;

// Observes one event of one notifier and runs one action for it.
// With a busy flag, the action is skipped while the flag is set and runs
// with the flag held, so the connections of one binding never answer their
// own echo. fire() runs the action once as if the event had come.
// A connection whose source is destroyed becomes detached.
class IVBConnection : public INotificationObserver
{
public:
    using Action = std::function<void(const INotificationEvent&)>;
    using SimpleAction = std::function<void()>;

    IVBConnection() = default;
    explicit IVBConnection(Action action);
    explicit IVBConnection(SimpleAction action);
    IVBConnection(Action action, const IVBBusyFlag& busy);
    IVBConnection(SimpleAction action, const IVBBusyFlag& busy);
    ~IVBConnection() override;

    IVBConnection& setAction(Action action);
    IVBConnection& setAction(SimpleAction action);
    IVBConnection& setBusyFlag(const IVBBusyFlag& busy);
    const std::optional<IVBBusyFlag>& busyFlag() const { return busy_; }

    // Detaches from a previous source first.
    IVBConnection& attach(IStandardNotifier& source, INotificationId id);
    IVBConnection& detach();
    bool isAttached() const { return source_ != nullptr; }
    IStandardNotifier* source() const { return source_; }
    INotificationId eventId() const { return id_; }

    // Runs the action once with an event of the current source and id.
    void fire();
    void fire(std::any data);

    void dispatchNotificationEvent(const INotificationEvent& event) override;
    void notifierDeleted(IStandardNotifier& notifier) override;

protected:
    // Runs the action; override for a connection with an action of its own.
    virtual void dispatch(const INotificationEvent& event);

private:
    Action action_;
    std::optional<IVBBusyFlag> busy_;
    IStandardNotifier* source_ = nullptr;
    std::string id_;
};
