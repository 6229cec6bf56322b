#pragma once

#include <parts/INotificationObserver.hpp>
#include <parts/IStandardNotifier.hpp>

#include <memory>

// The untyped core of a variable part (see IVBVariablePartPointer). It holds
// at most one target that it does not own, relays every event of the
// target's notifier to its own observers (with itself as the source), and
// forgets the target when the target's notifier is destroyed.
class IVBVariableClassBase : public IStandardNotifier
{
public:
    // Signalled with a Direction when the variable is given a target that is
    // not null (always toControls) or by initialize().
    static constexpr INotificationId initializeId = "IVBVariableClassBase::initializeId";
    // Signalled whenever the target changes, also to null.
    static constexpr INotificationId targetId = "IVBVariableClassBase::targetId";

    enum class Direction
    {
        toControls,
        toObject
    };

    ~IVBVariableClassBase() override;

    // Signals initializeId again with `direction` while there is a target.
    void initialize(Direction direction = Direction::toControls);

    // The direction an initialize event carries (toControls when it has none).
    static Direction directionOf(const INotificationEvent& event);

protected:
    // Notification of a variable is on from the start.
    IVBVariableClassBase();
    void* rawTarget() const { return target_; }
    // Same target: nothing. Otherwise detach from the old, attach to the new,
    // signal initializeId (when not null) and targetId.
    void changeTarget(void* target, IStandardNotifier* targetNotifier);

private:
    class Relay : public INotificationObserver
    {
    public:
        explicit Relay(IVBVariableClassBase& owner) : owner_(owner) {}
        void dispatchNotificationEvent(const INotificationEvent& event) override;
        void notifierDeleted(IStandardNotifier& notifier) override;

    private:
        IVBVariableClassBase& owner_;
    };

    void forgetTarget();

    void* target_ = nullptr;
    // Counts target changes; a relayed event stops when the target changes
    // under it. Shared, so that a relay outliving the variable can read it.
    std::shared_ptr<unsigned> epoch_ = std::make_shared<unsigned>(0);
    IStandardNotifier* targetNotifier_ = nullptr;
    Relay relay_{*this};
};
