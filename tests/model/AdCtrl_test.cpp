/*
 * Tests AdCtrl's table of 42 attributes, its id texts and the setter generated for each attribute.
 * ADCTRL_ATTRIBUTES expands CHECK once per attribute with its kind, and token pasting picks
 * CHECK_INT or CHECK_TEXT for it. EventLog records the ids the part signals, so each check can see
 * exactly which notifications a setter produced.
 */
#include <model/AdCtrl.hpp>

#include <parts/IVBMiscellaneousIds.hpp>

#include "fixtures/EventLog.hpp"
#include "fixtures/PartTable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Ids = std::vector<std::string>;

TEST(AdCtrl, TableHas42AttributesWithTheirIdTexts)
{
    ASSERT_EQ(AdCtrl::attributeCount, 42u);
    // The texts are listed in table order, each of them expected after the "AdCtrl" prefix; a
    // reordered table fails here.
    expectIdTexts(AdCtrl::ids, "AdCtrl",
                  {"smd1",      "smd2",   "nd1",       "sd1",       "ss1",       "od1",
                   "ors1",      "ols1",   "mot1",      "mmhl1",     "mhd1",      "mhd2",
                   "mmhl2",     "mot2",   "nd2",       "od2",       "ols2",      "ors2",
                   "sd2",       "ss2",    "cal_pw",    "i2c_clk1",  "i2c_clk2",  "lcd_time",
                   "crd_delay", "azi_lr", "pol_lr",    "mhd3",      "mmhl3",     "mot3",
                   "nd3",       "od3",    "ols3",      "ors3",      "sd3",       "ss3",
                   "mas_lr",    "smd3",   "mas_MinCM", "mas_MonCM", "mas_MaxCM", "mas_WMiCM"});
    EXPECT_EQ(AdCtrl::smd1Id, "AdCtrl::smd1");
    EXPECT_EQ(AdCtrl::mas_WMiCMId, "AdCtrl::mas_WMiCM");
}

// Every setter: a new part reads 0 or empty, a new value signals its own id
// once and nothing else, the same value again signals nothing.
TEST(AdCtrl, EverySetterSignalsOnceOnAChangeOnly)
{
    AdCtrl a;
    a.enableNotification();
    EventLog log(a);
    // seed grows only for integer attributes, so the nth integer attribute gets -n*1001, e.g.
    // -1001 for the first.
    int seed = 1;
// Each integer setter is checked for: a new part reading 0, the setter returning the part itself
// for chaining, exactly one event with the attribute's own id, and no event when the same value is
// set again.
#define CHECK_INT(name, Name)                                                                      \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(a.name(), 0);                                                                    \
        const int32_t v = -seed * 1001;                                                            \
        ++seed;                                                                                    \
        log.clear();                                                                               \
        EXPECT_EQ(&a.set##Name(v), &a);                                                            \
        EXPECT_EQ(log.ids, Ids{std::string(AdCtrl::name##Id)});                                    \
        EXPECT_EQ(a.name(), v);                                                                    \
        log.clear();                                                                               \
        a.set##Name(v);                                                                            \
        EXPECT_TRUE(log.ids.empty());                                                              \
    }
// Each text attribute is compared as text, not parsed: setting "18" twice signals once, and "0x18"
// differs from "18" as text, so it signals a second time.
#define CHECK_TEXT(name, Name)                                                                     \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(a.name(), "");                                                                   \
        log.clear();                                                                               \
        a.set##Name("18");                                                                         \
        a.set##Name("18");                                                                         \
        EXPECT_EQ(log.ids, Ids{std::string(AdCtrl::name##Id)});                                    \
        a.set##Name("0x18"); /* the same byte, another text */                                     \
        EXPECT_EQ(log.count(AdCtrl::name##Id), 2u);                                                \
        EXPECT_EQ(a.name(), "0x18");                                                               \
    }
// kind is INT or TEXT in the table, so CHECK(INT, smd1, Smd1) becomes CHECK_INT(smd1, Smd1).
#define CHECK(kind, name, Name) CHECK_##kind(name, Name)
    ADCTRL_ATTRIBUTES(CHECK)
#undef CHECK
#undef CHECK_INT
#undef CHECK_TEXT
    // Each value kept apart from the others.
    EXPECT_EQ(a.smd1(), -1001);
    // mas_WMiCM is last in the table and holds -40 * 1001, so 40 of the 42 attributes took the
    // integer path and two the text path.
    EXPECT_EQ(a.mas_WMiCM(), -40 * 1001);
}

TEST(AdCtrl, AcceptsAnyIntegerAndSignalsReady)
{
    AdCtrl a;
    a.enableNotification();
    EventLog log(a);
    // The setter returns the part, so initializePart chains onto it. The log shows the value's
    // event first and the ready event after it.
    a.setCal_pw(-123456789).initializePart();
    EXPECT_EQ(a.cal_pw(), -123456789);
    EXPECT_EQ(log.ids, (Ids{"AdCtrl::cal_pw", std::string(IVBMiscellaneousIds::readyId)}));
}

} // namespace
