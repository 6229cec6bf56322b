#pragma once

#include <parts/IVBVariableClassBase.hpp>

#include <type_traits>

// The notifier of a part: the part itself when it is a notifier, otherwise
// the one it hands out through notifier() (parts with an implementation
// object that notifies for them).
template <class T> IStandardNotifier& partNotifier(T& part)
{
    if constexpr (std::is_base_of_v<IStandardNotifier, T>)
        return part;
    else
        return part.notifier();
}

// A variable part: holds one target of type T (not owned), relays the
// target's events, signals initializeId and targetId on a new target.
// IVBVariablePartPointer<AdCtrl> and IVBVariablePartPointer<AdCtrl*> are the
// same thing. Observers attach to the variable once and follow every target.
template <class P> class IVBVariablePartPointer : public IVBVariableClassBase
{
public:
    using Target = std::remove_pointer_t<P>;

    IVBVariablePartPointer() = default;

    Target* target() const { return static_cast<Target*>(rawTarget()); }
    Target* operator->() const { return target(); }

    IVBVariablePartPointer& setTarget(Target* target)
    {
        changeTarget(static_cast<void*>(target), target ? &partNotifier(*target) : nullptr);
        return *this;
    }
};
