#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The administrator values of the card, in the order of their accessors:
// INT(name, Name) is a signed 32-bit value, TEXT(name, Name) a clock text
// (a byte's hexadecimal digits without "0x").
// clang-format off
#define ADCTRL_ATTRIBUTES(INT, TEXT)                         \
    INT(smd1, Smd1)                                          \
    INT(smd2, Smd2)                                          \
    INT(nd1, Nd1)                                            \
    INT(sd1, Sd1)                                            \
    INT(ss1, Ss1)                                            \
    INT(od1, Od1)                                            \
    INT(ors1, Ors1)                                          \
    INT(ols1, Ols1)                                          \
    INT(mot1, Mot1)                                          \
    INT(mmhl1, Mmhl1)                                        \
    INT(mhd1, Mhd1)                                          \
    INT(mhd2, Mhd2)                                          \
    INT(mmhl2, Mmhl2)                                        \
    INT(mot2, Mot2)                                          \
    INT(nd2, Nd2)                                            \
    INT(od2, Od2)                                            \
    INT(ols2, Ols2)                                          \
    INT(ors2, Ors2)                                          \
    INT(sd2, Sd2)                                            \
    INT(ss2, Ss2)                                            \
    INT(cal_pw, Cal_pw)                                      \
    TEXT(i2c_clk1, I2c_clk1)                                 \
    TEXT(i2c_clk2, I2c_clk2)                                 \
    INT(lcd_time, Lcd_time)                                  \
    INT(crd_delay, Crd_delay)                                \
    INT(azi_lr, Azi_lr)                                      \
    INT(pol_lr, Pol_lr)                                      \
    INT(mhd3, Mhd3)                                          \
    INT(mmhl3, Mmhl3)                                        \
    INT(mot3, Mot3)                                          \
    INT(nd3, Nd3)                                            \
    INT(od3, Od3)                                            \
    INT(ols3, Ols3)                                          \
    INT(ors3, Ors3)                                          \
    INT(sd3, Sd3)                                            \
    INT(ss3, Ss3)                                            \
    INT(mas_lr, Mas_lr)                                      \
    INT(smd3, Smd3)                                          \
    INT(mas_MinCM, Mas_MinCM)                                \
    INT(mas_MonCM, Mas_MonCM)                                \
    INT(mas_MaxCM, Mas_MaxCM)                                \
    INT(mas_WMiCM, Mas_WMiCM)
// clang-format on

// The administrator block of the card. Every setter stores its value
// unchanged and signals its id ("AdCtrl::smd1") only when the value changes.
class AdCtrl : public IStandardNotifier
{
public:
#define ADCTRL_ID(name, Name) static constexpr INotificationId name##Id = "AdCtrl::" #name;
    ADCTRL_ATTRIBUTES(ADCTRL_ID, ADCTRL_ID)
#undef ADCTRL_ID

#define ADCTRL_COUNT(name, Name) +1
    static constexpr std::size_t attributeCount = 0 ADCTRL_ATTRIBUTES(ADCTRL_COUNT, ADCTRL_COUNT);
#undef ADCTRL_COUNT

#define ADCTRL_LIST_ID(name, Name) name##Id,
    static constexpr std::array<INotificationId, attributeCount> ids = {
        ADCTRL_ATTRIBUTES(ADCTRL_LIST_ID, ADCTRL_LIST_ID)};
#undef ADCTRL_LIST_ID

    // Numbers start at 0 and the clock texts empty.
    AdCtrl();
    ~AdCtrl() override;

    // Signals IVBMiscellaneousIds::readyId.
    AdCtrl& initializePart();

#define ADCTRL_INT(name, Name)                                                                     \
    virtual int32_t name() const;                                                                  \
    virtual AdCtrl& set##Name(int32_t value);
#define ADCTRL_TEXT(name, Name)                                                                    \
    virtual const std::string& name() const;                                                       \
    virtual AdCtrl& set##Name(const std::string& value);
    ADCTRL_ATTRIBUTES(ADCTRL_INT, ADCTRL_TEXT)
#undef ADCTRL_INT
#undef ADCTRL_TEXT

private:
#define ADCTRL_INT(name, Name) int32_t name##_ = 0;
#define ADCTRL_TEXT(name, Name) std::string name##_;
    ADCTRL_ATTRIBUTES(ADCTRL_INT, ADCTRL_TEXT)
#undef ADCTRL_INT
#undef ADCTRL_TEXT
};
