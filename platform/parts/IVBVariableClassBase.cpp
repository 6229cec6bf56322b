/*
 * Holds one untyped target and forwards its notifier's events through the inner Relay. An epoch
 * counter, bumped on every target change, lets a relayed dispatch stop as soon as the target
 * changes under it.
 */
#include <parts/IVBVariableClassBase.hpp>

IVBVariableClassBase::IVBVariableClassBase()
{
    enableNotification();
}

IVBVariableClassBase::~IVBVariableClassBase()
{
    if (targetNotifier_)
        targetNotifier_->removeObserver(relay_);
    forgetTarget();
}

void IVBVariableClassBase::forgetTarget()
{
    targetNotifier_ = nullptr;
    target_ = nullptr;
    ++*epoch_;
}

void IVBVariableClassBase::changeTarget(void* target, IStandardNotifier* targetNotifier)
{
    if (target == target_)
        return;
    if (targetNotifier_)
        targetNotifier_->removeObserver(relay_);
    forgetTarget();
    target_ = target;
    // A null target drops its notifier too.
    targetNotifier_ = target ? targetNotifier : nullptr;
    if (targetNotifier_)
        targetNotifier_->addObserverForAll(relay_);
    if (target_)
        notifyObservers(initializeId, Direction::toControls);
    notifyObservers(targetId);
}

void IVBVariableClassBase::initialize(Direction direction)
{
    if (target_)
        notifyObservers(initializeId, direction);
}

IVBVariableClassBase::Direction IVBVariableClassBase::directionOf(const INotificationEvent& event)
{
    const Direction* d = event.eventDataAs<Direction>();
    return d ? *d : Direction::toControls;
}

void IVBVariableClassBase::Relay::dispatchNotificationEvent(const INotificationEvent& event)
{
    // The epoch is held through a shared_ptr because an observer may destroy the variable
    // mid-dispatch. For example, with the epoch at 3, an observer that calls changeTarget makes it
    // 4, and the remaining observers are skipped.
    std::shared_ptr<unsigned> epoch = owner_.epoch_;
    const unsigned now = *epoch;
    owner_.notifyObserversWhile(
        INotificationEvent(&owner_, event.notificationId(), event.eventData()),
        [epoch, now] { return *epoch == now; });
}

void IVBVariableClassBase::Relay::notifierDeleted(IStandardNotifier& notifier)
{
    if (&notifier != owner_.targetNotifier_)
        return;
    owner_.forgetTarget();
    owner_.notifyObservers(targetId);
}
