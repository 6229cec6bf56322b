#pragma once

#include <parts/IStandardNotifier.hpp>
#include <parts/IVBCreationBracket.hpp>

// The implementation object of a nonvisual part that is no notifier itself:
// it notifies for the part and stores its owning part once.
template <class Part> class IVBNonGUIPartImplBase : public IStandardNotifier
{
public:
    // Stores `part` when no part is stored yet, inside a creation bracket.
    void attachPart(Part& part)
    {
        if (part_)
            return;
        IVBCreationBracket bracket;
        part_ = &part;
    }
    Part* part() const { return part_; }

private:
    Part* part_ = nullptr;
};
