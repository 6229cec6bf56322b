/*
 * Checks NameObject's attribute table and how its setters signal changes, observed through an
 * EventLog attached to the object. The OnChange and Mask tests walk every attribute through the
 * NAMEOBJECT_ATTRIBUTES X-macro: CHECK_BY_KIND sends each row to the CHECK_<kind> macro of its
 * kind. Each test defines a real check only for the kinds it covers and empty macros for the rest,
 * then undefines them all so the next test can define its own. Notification has to be enabled on
 * the object before any event is logged. The long name has its own test, because setting it also
 * derives both titles.
 */
#include <model/NameObject.hpp>

#include "fixtures/EventLog.hpp"
#include "fixtures/PartTable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Ids = std::vector<std::string>;
// Turns a notification id into text so that it compares with the strings EventLog collects in its
// ids vector.
std::string id(INotificationId i)
{
    return std::string(i);
}

// A row of the table to the check of its kind, CHECK_TEXT and so on.
#define CHECK_BY_KIND(kind, name, Name) CHECK_##kind(name, Name)

// The table's order is fixed: the id texts must follow the attribute rows in exactly this
// sequence, all under the class name NameObject.
TEST(NameObject, TableHas16AttributesWithTheirIdTexts)
{
    ASSERT_EQ(NameObject::attributeCount, 16u);
    expectIdTexts(NameObject::ids, "NameObject",
                  {"shortName", "longName", "user", "nr", "andMask1", "andMask2", "orMask1",
                   "orMask2", "andMask1Text", "andMask2Text", "orMask1Text", "orMask2Text",
                   "andMaskText", "orMaskText", "title1", "title2"});
}

// Text and int attributes signal only on a real change, so setting the same value twice gives one
// event.
TEST(NameObject, OnChangeSettersSignalOnceAndNotForTheSameValue)
{
    NameObject n;
    n.enableNotification();
    EventLog log(n);
// Starts from an empty text, sets one value twice and expects a single event. A value that differs
// only in case is a change and gives the second event.
#define CHECK_TEXT(name, Name)                                                                     \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(n.name(), "");                                                                   \
        log.clear();                                                                               \
        n.set##Name("Yagi 3el");                                                                   \
        n.set##Name("Yagi 3el");                                                                   \
        EXPECT_EQ(log.ids, Ids{id(NameObject::name##Id)});                                         \
        n.set##Name("yagi 3el"); /* case counts */                                                 \
        EXPECT_EQ(log.count(NameObject::name##Id), 2u);                                            \
    }
// Ints start at 0, and setting 11 twice must leave a single event for that attribute.
#define CHECK_INT(name, Name)                                                                      \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(n.name(), 0);                                                                    \
        log.clear();                                                                               \
        n.set##Name(11);                                                                           \
        n.set##Name(11);                                                                           \
        EXPECT_EQ(log.ids, Ids{id(NameObject::name##Id)});                                         \
    }
// Empty expansions skip the long name and the masks here, because their setters behave differently
// and have their own tests.
#define CHECK_LONGNAME(name, Name)
#define CHECK_MASK(name, Name)
    // Expands to one scoped block per attribute row, each of which clears the log before its own
    // checks.
    NAMEOBJECT_ATTRIBUTES(CHECK_BY_KIND)
#undef CHECK_TEXT
#undef CHECK_INT
#undef CHECK_LONGNAME
#undef CHECK_MASK
}

// A mask setter first updates its text, signals the text, and then signals the mask itself. The
// mask event comes even when the value is unchanged.
TEST(NameObject, MaskSettersAlwaysSignalAndSetTheirTextFirst)
{
    NameObject n;
    n.enableNotification();
    EventLog log(n);
// The -1 sentinel makes a missing text event fail the check. The handler reads the mask while the
// text event is being delivered, so it proves the new mask value is stored before the text is
// signalled.
#define CHECK_MASK(name, Name)                                                                     \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        EXPECT_EQ(n.name(), 0);                                                                    \
        int32_t seenInTextEvent = -1;                                                              \
        log.onEvent = [&](const INotificationEvent& e)                                             \
        {                                                                                          \
            if (e.notificationId() == NameObject::name##TextId)                                    \
                seenInTextEvent = n.name();                                                        \
        };                                                                                         \
        log.clear();                                                                               \
        n.set##Name(16);                                                                           \
        EXPECT_EQ(log.ids, (Ids{id(NameObject::name##TextId), id(NameObject::name##Id)}));         \
        EXPECT_EQ(seenInTextEvent, 16);                                                            \
        EXPECT_EQ(n.name##Text(), "0x10");                                                         \
        log.clear();                                                                               \
        n.set##Name(16); /* the same value: the mask event only */                                 \
        EXPECT_EQ(log.ids, Ids{id(NameObject::name##Id)});                                         \
        n.set##Name##Text("zz"); /* never parsed */                                                \
        EXPECT_EQ(n.name(), 16);                                                                   \
        log.onEvent = nullptr;                                                                     \
    }
// Only the mask rows expand in this test.
#define CHECK_TEXT(name, Name)
#define CHECK_INT(name, Name)
#define CHECK_LONGNAME(name, Name)
    NAMEOBJECT_ATTRIBUTES(CHECK_BY_KIND)
#undef CHECK_TEXT
#undef CHECK_INT
#undef CHECK_LONGNAME
#undef CHECK_MASK
    n.setAndMask1(0xff).setOrMask2(0x1234).setAndMask2(-1);
    // Setters return the object, so they chain. Texts are lowercase hex with a 0x prefix and no
    // padding: 255 gives "0xff".
    EXPECT_EQ(n.andMask1Text(), "0xff");
    EXPECT_EQ(n.orMask2Text(), "0x1234");
    // -1 read as an unsigned 32-bit value gives "0xffffffff".
    EXPECT_EQ(n.andMask2Text(), "0xffffffff");
}

// Setting the long name sets title1 and title2 to the name plus " low" and " high", and signals
// them after the long name's own event.
TEST(NameObject, LongNameSetsTheTitlesAfterItsOwnEvent)
{
    NameObject n;
    n.enableNotification();
    EventLog log(n);
    n.setLongName(""); // unchanged on a new entry: nothing, titles stay empty
    EXPECT_TRUE(log.ids.empty());
    EXPECT_EQ(n.title1(), "");

    n.setLongName("Dipole");
    // The order of events is longName, then title1, then title2.
    EXPECT_EQ(log.ids, (Ids{"NameObject::longName", "NameObject::title1", "NameObject::title2"}));
    EXPECT_EQ(n.title1(), "Dipole low");
    EXPECT_EQ(n.title2(), "Dipole high");

    log.clear();
    // The same name again signals nothing, and neither title is touched.
    n.setLongName("Dipole");
    EXPECT_TRUE(log.ids.empty());

    // A title already right is not signalled again.
    n.setTitle1("Log low");
    // The log is cleared after setTitle1, so that setter's own event is not counted.
    log.clear();
    n.setLongName("Log");
    // title1 already equals "Log low", so only title2 changes and is signalled.
    EXPECT_EQ(log.ids, (Ids{"NameObject::longName", "NameObject::title2"}));
}

#undef CHECK_BY_KIND

} // namespace
