#pragma once

#include <parts/INotificationId.hpp>

// Events of the framework that every part may signal.
struct IVBMiscellaneousIds
{
    // Signalled by initializePart when a part is fully built.
    static constexpr INotificationId readyId = "IVBMiscellaneousIds::readyId";
};
