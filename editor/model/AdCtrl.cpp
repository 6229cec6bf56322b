#include <model/AdCtrl.hpp>

#include <parts/IVBMiscellaneousIds.hpp>

AdCtrl::AdCtrl() = default;

AdCtrl::~AdCtrl() = default;

AdCtrl& AdCtrl::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

#define ADCTRL_INT(name, Name)                                                                     \
    int32_t AdCtrl::name() const                                                                   \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    AdCtrl& AdCtrl::set##Name(int32_t value)                                                       \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
#define ADCTRL_TEXT(name, Name)                                                                    \
    const std::string& AdCtrl::name() const                                                        \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    AdCtrl& AdCtrl::set##Name(const std::string& value)                                            \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
ADCTRL_ATTRIBUTES(ADCTRL_INT, ADCTRL_TEXT)
#undef ADCTRL_INT
#undef ADCTRL_TEXT
