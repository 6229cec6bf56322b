#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The administrator values of the card in the order of their accessors:
// X(kind, name, Name). Kinds:
//   INT   int32_t name() / setName(int32_t), a signed 32-bit value
//   TEXT  const std::string& name() / setName(const std::string&), a clock
//         text (a byte's hexadecimal digits without "0x")
// clang-format off
#define ADCTRL_ATTRIBUTES(X)     \
    X(INT, smd1, Smd1)           \
    X(INT, smd2, Smd2)           \
    X(INT, nd1, Nd1)             \
    X(INT, sd1, Sd1)             \
    X(INT, ss1, Ss1)             \
    X(INT, od1, Od1)             \
    X(INT, ors1, Ors1)           \
    X(INT, ols1, Ols1)           \
    X(INT, mot1, Mot1)           \
    X(INT, mmhl1, Mmhl1)         \
    X(INT, mhd1, Mhd1)           \
    X(INT, mhd2, Mhd2)           \
    X(INT, mmhl2, Mmhl2)         \
    X(INT, mot2, Mot2)           \
    X(INT, nd2, Nd2)             \
    X(INT, od2, Od2)             \
    X(INT, ols2, Ols2)           \
    X(INT, ors2, Ors2)           \
    X(INT, sd2, Sd2)             \
    X(INT, ss2, Ss2)             \
    X(INT, cal_pw, Cal_pw)       \
    X(TEXT, i2c_clk1, I2c_clk1)  \
    X(TEXT, i2c_clk2, I2c_clk2)  \
    X(INT, lcd_time, Lcd_time)   \
    X(INT, crd_delay, Crd_delay) \
    X(INT, azi_lr, Azi_lr)       \
    X(INT, pol_lr, Pol_lr)       \
    X(INT, mhd3, Mhd3)           \
    X(INT, mmhl3, Mmhl3)         \
    X(INT, mot3, Mot3)           \
    X(INT, nd3, Nd3)             \
    X(INT, od3, Od3)             \
    X(INT, ols3, Ols3)           \
    X(INT, ors3, Ors3)           \
    X(INT, sd3, Sd3)             \
    X(INT, ss3, Ss3)             \
    X(INT, mas_lr, Mas_lr)       \
    X(INT, smd3, Smd3)           \
    X(INT, mas_MinCM, Mas_MinCM) \
    X(INT, mas_MonCM, Mas_MonCM) \
    X(INT, mas_MaxCM, Mas_MaxCM) \
    X(INT, mas_WMiCM, Mas_WMiCM)
// clang-format on

// The administrator block of the card. Every setter stores its value
// unchanged and signals its id ("AdCtrl::smd1") only when the value changes.
class AdCtrl : public IStandardNotifier
{
public:
#define ADCTRL_ID(kind, name, Name) static constexpr INotificationId name##Id = "AdCtrl::" #name;
    ADCTRL_ATTRIBUTES(ADCTRL_ID)
#undef ADCTRL_ID

#define ADCTRL_COUNT(kind, name, Name) +1
    static constexpr std::size_t attributeCount = 0 ADCTRL_ATTRIBUTES(ADCTRL_COUNT);
#undef ADCTRL_COUNT

#define ADCTRL_LIST_ID(kind, name, Name) name##Id,
    static constexpr std::array<INotificationId, attributeCount> ids = {
        ADCTRL_ATTRIBUTES(ADCTRL_LIST_ID)};
#undef ADCTRL_LIST_ID

    // Numbers start at 0 and the clock texts empty.
    AdCtrl();
    ~AdCtrl() override;

    // Signals IVBMiscellaneousIds::readyId.
    AdCtrl& initializePart();

#define ADCTRL_DECLARE_INT(name, Name)                                                             \
    virtual int32_t name() const;                                                                  \
    virtual AdCtrl& set##Name(int32_t value);
#define ADCTRL_DECLARE_TEXT(name, Name)                                                            \
    virtual const std::string& name() const;                                                       \
    virtual AdCtrl& set##Name(const std::string& value);
#define ADCTRL_DECLARE(kind, name, Name) ADCTRL_DECLARE_##kind(name, Name)
    ADCTRL_ATTRIBUTES(ADCTRL_DECLARE)
#undef ADCTRL_DECLARE
#undef ADCTRL_DECLARE_INT
#undef ADCTRL_DECLARE_TEXT

private:
#define ADCTRL_FIELD_INT(name) int32_t name##_ = 0;
#define ADCTRL_FIELD_TEXT(name) std::string name##_;
#define ADCTRL_FIELD(kind, name, Name) ADCTRL_FIELD_##kind(name)
    ADCTRL_ATTRIBUTES(ADCTRL_FIELD)
#undef ADCTRL_FIELD
#undef ADCTRL_FIELD_INT
#undef ADCTRL_FIELD_TEXT
};
