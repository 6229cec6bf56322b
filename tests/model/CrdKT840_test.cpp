/*
 * Tests the card type's attribute table and its notifications. The table must hold 12 attributes,
 * each with a fixed id text. Each setter must emit exactly one event through the object's notifier
 * when its value changes and none when it is set to the same value again; NaN is the exception and
 * always counts as a change. load and save must return 0 and leave both the object and the files
 * untouched.
 */
#include <model/CrdKT840.hpp>

#include <parts/IStandardNotifier.hpp>

#include "fixtures/EventLog.hpp"
#include "fixtures/PartTable.hpp"
#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Ids = std::vector<std::string>;

TEST(CrdKT840, TableHas12AttributesWithTheirIdTexts)
{
    ASSERT_EQ(CrdKT840::attributeCount, 12u);
    expectIdTexts(CrdKT840::ids, "CrdKT840",
                  {"pola_0", "azim_0", "azim_360", "azim_calib", "azim_park", "pola_360",
                   "pola_calib", "pola_park", "ant_count0", "ant_count1", "irx_count0",
                   "irx_count1"});
}

// Every row of the attribute table is expanded through the macros below, so an attribute added to
// that table is checked here without further edits.
TEST(CrdKT840, EverySetterSignalsOnceOnAChangeThroughItsNotifier)
{
    CrdKT840 c;
    c.notifier().enableNotification();
    EventLog log(c.notifier());
// The log is cleared before the first set, so after the same value is set twice, exactly one id
// must remain: the repeated set must stay silent. The setter must also return the object itself,
// which allows chaining.
#define CHECK(get, set, name, value, zero)                                                         \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(c.get(), zero);                                                                  \
        log.clear();                                                                               \
        EXPECT_EQ(&c.set(value), &c);                                                              \
        c.set(value);                                                                              \
        EXPECT_EQ(log.ids, Ids{std::string(CrdKT840::name##Id)});                                  \
        EXPECT_EQ(c.get(), value);                                                                 \
    }
#define CHECK_INT(name, Name) CHECK(name, set##Name, name, 5, 0)
// Flags are read through is… and set through enable…, with 2 as the changed value; integers use 5
// and floats 1.5, and every default is zero.
#define CHECK_FLAG(name, Name) CHECK(is##Name, enable##Name, name, 2, 0)
#define CHECK_FLOAT(name, Name) CHECK(name, set##Name, name, 1.5f, 0.0f)
#define CHECK_ROW(kind, name, Name) CHECK_##kind(name, Name)
    // CRDKT840_ATTRIBUTES calls CHECK_ROW once per row, and the row's kind picks CHECK_INT,
    // CHECK_FLAG or CHECK_FLOAT.
    CRDKT840_ATTRIBUTES(CHECK_ROW)
#undef CHECK_ROW
#undef CHECK_INT
#undef CHECK_FLAG
#undef CHECK_FLOAT
#undef CHECK
}

TEST(CrdKT840, NanAlwaysCountsAsAChange)
{
    CrdKT840 c;
    c.notifier().enableNotification();
    EventLog log(c.notifier());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never compares equal to itself, so the second set of the same NaN still counts as a
    // change and a second event follows.
    c.setAzim_park(nan).setAzim_park(nan);
    EXPECT_EQ(log.count(CrdKT840::azim_parkId), 2u);
    EXPECT_TRUE(std::isnan(c.azim_park()));
}

TEST(CrdKT840, LoadAndSaveTouchNothing)
{
    fixtures::TempDir dir;
    const auto file = dir.path() / "card.crd";
    {
        // The file holds the four bytes "keep", so its size afterwards shows that save did not
        // write to it.
        std::ofstream(file) << "keep";
    }
    CrdKT840 c;
    c.setAzim_0(7);
    // Notification is enabled and the log attached only after the setup set, so any logged id must
    // come from load or save.
    c.notifier().enableNotification();
    EventLog log(c.notifier());
    EXPECT_EQ(c.load(file.string()), 0);
    EXPECT_EQ(c.save(file.string()), 0);
    // An empty path also returns 0, and saving to a path that does not exist must not create the
    // file.
    EXPECT_EQ(c.load(""), 0);
    EXPECT_EQ(c.save((dir.path() / "new.crd").string()), 0);
    EXPECT_TRUE(log.ids.empty());
    EXPECT_EQ(c.azim_0(), 7);
    EXPECT_EQ(std::filesystem::file_size(file), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.crd"));
}

} // namespace
