/*
 * Defines the getter and setter of each administrator value listed in ADCTRL_ATTRIBUTES, choosing
 * the INT or TEXT form by the kind in the list. Adding a value to the list therefore adds its
 * accessors here without any other edit. Each setter hands its field, the new value and the
 * value's id to changeValue.
 */
#include <model/AdCtrl.hpp>

#include <parts/IVBMiscellaneousIds.hpp>

AdCtrl::AdCtrl() = default;

AdCtrl::~AdCtrl() = default;

AdCtrl& AdCtrl::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

// INT values pass by value; for example setSmd1(5) with smd1_ at 0 calls changeValue(smd1_, 5,
// smd1Id).
#define ADCTRL_DEFINE_INT(name, Name)                                                              \
    int32_t AdCtrl::name() const                                                                   \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    AdCtrl& AdCtrl::set##Name(int32_t value)                                                       \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
// The getter returns a reference to the stored string, which holds until the setter replaces it or
// the object is gone.
#define ADCTRL_DEFINE_TEXT(name, Name)                                                             \
    const std::string& AdCtrl::name() const                                                        \
    {                                                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    AdCtrl& AdCtrl::set##Name(const std::string& value)                                            \
    {                                                                                              \
        changeValue(name##_, value, name##Id);                                                     \
        return *this;                                                                              \
    }
// Token pasting picks the form by kind: X(TEXT, i2c_clk1, I2c_clk1) becomes
// ADCTRL_DEFINE_TEXT(i2c_clk1, I2c_clk1), which defines i2c_clk1() and setI2c_clk1.
#define ADCTRL_DEFINE(kind, name, Name) ADCTRL_DEFINE_##kind(name, Name)
ADCTRL_ATTRIBUTES(ADCTRL_DEFINE)
#undef ADCTRL_DEFINE
#undef ADCTRL_DEFINE_INT
#undef ADCTRL_DEFINE_TEXT
