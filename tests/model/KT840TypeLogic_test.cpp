// The card document's attributes: the table, the setter rule and its
// exceptions (exclusive pairs, used flags, antenna counts and lists).
#include "fixtures/EventLog.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{

using M = KT840TypeLogic;

// Gives each test a model with notification switched on and an EventLog bound to it. The log is
// declared after the model, so it is built after it and destroyed before it.
struct Model
{
    Model() { m.enableNotification(); }
    KT840TypeLogic m;
    EventLog events{m};
};

// Builds a list with one entry per pair, taking short and long name from the text. The masks are
// derived from the number: for nr 1, andMask1 is 1, andMask2 is 2, orMask1 is 3 and orMask2 is 4.
// This lets copies and merges be checked field by field.
AntListPtr listOf(std::vector<std::pair<int, std::string>> entries)
{
    auto list = std::make_shared<AntList>();
    for (auto& [nr, name] : entries)
    {
        auto e = std::make_shared<NameObject>();
        e->setNr(nr);
        e->setShortName(name);
        e->setLongName(name);
        e->setAndMask1(nr);
        e->setAndMask2(nr + 1);
        e->setOrMask1(nr + 2);
        e->setOrMask2(nr + 3);
        list->push_back(e);
    }
    return list;
}

// ---- The table -------------------------------------------------------------

TEST(KT840TypeLogicAttributes, TableGivesEachAttributeADistinctIdNamedAfterIt)
{
    // One id for each row of the table, then the two events beyond it.
    ASSERT_EQ(M::ids.size(), M::attributeCount + 2);
    // A set drops duplicates, so an equal size proves that no two ids are the same.
    std::set<std::string> distinct(M::ids.begin(), M::ids.end());
    EXPECT_EQ(distinct.size(), M::ids.size());

    std::vector<std::string> names;
// The attribute table is an X-macro, and here each row expands only to its name as a string. Kind
// and Name are not used.
#define NAME(kind, name, Name) names.push_back(#name);
    KT840TYPELOGIC_ATTRIBUTES(NAME)
#undef NAME
    ASSERT_EQ(names.size(), M::attributeCount);
    // The ids follow the table order, so the i-th row's id is the class prefix plus its name. The
    // two ids beyond the table are checked by name below.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(M::ids[i], "KT840TypeLogic::" + names[i]);
    EXPECT_EQ(M::antCh1hId, "KT840TypeLogic::antCh1h");
    EXPECT_EQ(M::axisI2cRemoteId, "KT840TypeLogic::axisI2cRemote");
    EXPECT_EQ(M::ioFinishedId, "KT840TypeLogic::ioFinished");
    EXPECT_EQ(M::errorPopUpId, "KT840TypeLogic::errorPopUp");
}

// No init is called, so these are the values the constructor alone leaves. The lists and the
// AdCtrl pointer are null, not empty.
TEST(KT840TypeLogicAttributes, ConstructionLeavesZerosFalseNoneAndEmpty)
{
    KT840TypeLogic m;
    EXPECT_EQ(m.portCount(), 0);
    EXPECT_EQ(m.antCount1(), 0);
    EXPECT_EQ(m.antCh1h(), 0);
    EXPECT_FALSE(m.isAxis1AC());
    EXPECT_FALSE(m.isAxis1DC());
    EXPECT_FALSE(m.isIoReady());
    EXPECT_FALSE(m.isIoBusy());
    EXPECT_EQ(m.calRot3Park(), 0.0f);
    EXPECT_EQ(m.antList1(), nullptr);
    EXPECT_EQ(m.baseAntList4(), nullptr);
    EXPECT_EQ(m.adCtrl(), nullptr);
    EXPECT_EQ(m.antAdr4l(), "");
    EXPECT_EQ(m.errorText(), "");
    EXPECT_EQ(m.comPort(), "");
    EXPECT_EQ(m.records(), CardImage{});
}

// Every attribute that follows the plain setter rule: a new value is stored
// and signalled once, the stored value again signals nothing.
TEST(KT840TypeLogicAttributes, PlainSettersSignalOnceOnChangeAndNeverOnTheSameValue)
{
    // The LIST and ADCTRL rows capture these by reference. Both are declared before `rows` in this
    // scope, so they outlive every use.
    AdCtrl ad;
    const AntListPtr list = listOf({{0, "a"}});
    struct Row
    {
        std::string name;
        std::function<void(M&)> set;
        std::function<bool(const M&)> holds;
    };
    std::vector<Row> rows;
// Each kind's macro pushes one row: a setter call with a fixed value and a check that the getter
// returns it. The values (-7, 12.5, "Ab", 5, the list, &ad) all differ from the construction
// defaults, so the first set is always a change. The flag row stores 5 and expects 5 back, so
// flags keep the integer as given.
#define ROW_LIST(name, Name)                                                                       \
    rows.push_back(                                                                                \
        {#name, [&](M& m) { m.set##Name(list); }, [&](const M& m) { return m.name() == list; }});
#define ROW_ADCTRL(name, Name)                                                                     \
    rows.push_back(                                                                                \
        {#name, [&](M& m) { m.set##Name(&ad); }, [&](const M& m) { return m.name() == &ad; }});
#define ROW_INT(name, Name)                                                                        \
    rows.push_back(                                                                                \
        {#name, [](M& m) { m.set##Name(-7); }, [](const M& m) { return m.name() == -7; }});
#define ROW_FLOAT(name, Name)                                                                      \
    rows.push_back(                                                                                \
        {#name, [](M& m) { m.set##Name(12.5f); }, [](const M& m) { return m.name() == 12.5f; }});
#define ROW_TEXT(name, Name)                                                                       \
    rows.push_back(                                                                                \
        {#name, [](M& m) { m.set##Name("Ab"); }, [](const M& m) { return m.name() == "Ab"; }});
#define ROW_FLAG(name, Name)                                                                       \
    rows.push_back(                                                                                \
        {#name, [](M& m) { m.enable##Name(5); }, [](const M& m) { return m.is##Name() == 5; }});
// Kinds with their own rules expand to nothing here and are tested further down. Counts, files,
// pair sides, used flags and ioReady are among them.
#define ROW_NONE(name, Name)
#define ROW_COUNT ROW_NONE
#define ROW_FILE ROW_NONE
#define ROW_LEAD ROW_NONE
#define ROW_FOLLOW ROW_NONE
#define ROW_USED ROW_NONE
#define ROW_READY ROW_NONE
// Pastes the row's kind onto ROW_ to pick the macro for that kind.
#define ROW(kind, name, Name) ROW_##kind(name, Name)
    KT840TYPELOGIC_ATTRIBUTES(ROW)
#undef ROW
#undef ROW_LIST
#undef ROW_ADCTRL
#undef ROW_INT
#undef ROW_FLOAT
#undef ROW_TEXT
#undef ROW_FLAG
#undef ROW_NONE
#undef ROW_COUNT
#undef ROW_FILE
#undef ROW_LEAD
#undef ROW_FOLLOW
#undef ROW_USED
#undef ROW_READY
    // Every attribute but 4 counts, 2 files, 3 + 3 pair sides, 3 used flags
    // and ioReady.
    ASSERT_EQ(rows.size(), M::attributeCount - 16);

    // A fresh Model for each row keeps one row's events out of the next row's log.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Model t;
        row.set(t.m);
        EXPECT_TRUE(row.holds(t.m));
        // Exactly one id, the row's own, so a plain setter signals no other attribute.
        EXPECT_EQ(t.events.ids, std::vector<std::string>{"KT840TypeLogic::" + row.name});
        t.events.clear();
        // Setting the value the model already holds must stay silent.
        row.set(t.m);
        EXPECT_TRUE(t.events.ids.empty());
    }
}

TEST(KT840TypeLogicAttributes, ComparisonsByIdentityIeeeAndExactBytes)
{
    Model t;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.m.setCalRot1Park(nan);
    t.m.setCalRot1Park(nan);
    EXPECT_EQ(t.events.count(M::calRot1ParkId), 2u); // a NaN is never equal
    t.m.setCalRot1Park(0.0f);
    t.events.clear();
    t.m.setCalRot1Park(-0.0f);
    EXPECT_TRUE(t.events.ids.empty());

    t.m.setAntTitle1("ab");
    t.events.clear();
    t.m.setAntTitle1("ab");
    // Text compares byte for byte: "ab" again is silent, "AB" is a change, so one signal in all.
    t.m.setAntTitle1("AB");
    EXPECT_EQ(t.events.count(M::antTitle1Id), 1u);

    const AntListPtr a = listOf({{0, "x"}});
    // `b` holds the same entry pointers as `a` in another vector. Lists compare by pointer
    // identity, so switching to `b` signals even though the contents match.
    const AntListPtr b = std::make_shared<AntList>(*a); // same entries, another list
    t.m.setAntList1(a);
    t.events.clear();
    t.m.setAntList1(a);
    EXPECT_TRUE(t.events.ids.empty());
    t.m.setAntList1(b);
    EXPECT_EQ(t.events.ids, std::vector<std::string>{std::string(M::antList1Id)});
}

// ---- Exclusive pairs --------------------------------------------------------

struct Pair
{
    const char* name;
    // Member-function pointers let one table drive all three pairs: the two setters, the two
    // getters and the two event ids.
    M& (M::*lead)(int32_t);
    M& (M::*follow)(int32_t);
    int32_t (M::*isLead)() const;
    int32_t (M::*isFollow)() const;
    std::string leadId, followId;
};

// In the bus pair the remote side is the lead and the local side the follow.
const Pair kPairs[] = {
    {"axis1", &M::enableAxis1AC, &M::enableAxis1DC, &M::isAxis1AC, &M::isAxis1DC,
     std::string(M::axis1ACId), std::string(M::axis1DCId)},
    {"axis2", &M::enableAxis2AC, &M::enableAxis2DC, &M::isAxis2AC, &M::isAxis2DC,
     std::string(M::axis2ACId), std::string(M::axis2DCId)},
    {"i2c", &M::enableAxisI2cRemote, &M::enableAxisI2cLocal, &M::isAxisI2cRemote,
     &M::isAxisI2cLocal, std::string(M::axisI2cRemoteId), std::string(M::axisI2cLocalId)},
};

// Each case gives the side set, the value, the (lead, follow) state before and after, and the ids
// signalled. Reading the table: the lead setter always signals its own id. When the follow must
// flip, the order is Lead, Follow, Lead. The follow setter signals Lead then Follow on a change
// and nothing otherwise. Example: follow(0) from (0,1) ends at (1,0), but follow(0) from (0,0)
// stays (0,0) silently.
TEST(KT840TypeLogicPairs, SequencesOfEveryPairFollowTheTable)
{
    enum Side
    {
        L,
        F
    };
    enum Sig
    {
        Lead,
        Follow
    };
    struct Case
    {
        Side side;
        int32_t value;
        int32_t before[2];
        int32_t after[2];
        std::vector<Sig> signals;
    };
    const Case cases[] = {
        {L, 1, {1, 0}, {1, 0}, {Lead}},
        {L, 1, {0, 1}, {1, 0}, {Lead, Follow, Lead}},
        {L, 0, {1, 0}, {0, 1}, {Lead, Follow, Lead}},
        {L, 0, {0, 0}, {0, 1}, {Lead, Follow, Lead}},
        {L, 0, {0, 1}, {0, 1}, {Lead}},
        {F, 1, {1, 0}, {0, 1}, {Lead, Follow}},
        {F, 1, {0, 0}, {0, 1}, {Lead, Follow}},
        {F, 0, {0, 1}, {1, 0}, {Lead, Follow}},
        {F, 0, {0, 0}, {0, 0}, {}},
        {F, 1, {0, 1}, {0, 1}, {}},
    };
    for (const Pair& pair : kPairs)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(pair.name) + (c.side == L ? " lead(" : " follow(") +
                         std::to_string(c.value) + ") from " + std::to_string(c.before[0]) +
                         std::to_string(c.before[1]));
            // A fresh model starts at (0,0). Calling lead(1) reaches (1,0) and lead(0) reaches
            // (0,1), as the cases for those calls show.
            Model t;
            // Reach the state before: both false after construction; (1,0)
            // by the lead with 1; (0,1) by the lead with 0.
            if (c.before[0] || c.before[1])
                (t.m.*pair.lead)(c.before[0]);
            // Asserts rather than expects, since a wrong starting state would make every later
            // check meaningless.
            ASSERT_EQ((t.m.*pair.isLead)(), c.before[0]);
            ASSERT_EQ((t.m.*pair.isFollow)(), c.before[1]);
            t.events.clear();

            // Every signal is sent after both flags hold their final values.
            std::vector<std::pair<int32_t, int32_t>> seen;
            // Snapshots both flags at each signal. The loop at the end then shows that no observer
            // ever sees a half-updated pair.
            t.events.onEvent = [&](const INotificationEvent&)
            { seen.emplace_back((t.m.*pair.isLead)(), (t.m.*pair.isFollow)()); };
            (t.m.*(c.side == L ? pair.lead : pair.follow))(c.value);

            EXPECT_EQ((t.m.*pair.isLead)(), c.after[0]);
            EXPECT_EQ((t.m.*pair.isFollow)(), c.after[1]);
            std::vector<std::string> expected;
            for (Sig s : c.signals)
                expected.push_back(s == Lead ? pair.leadId : pair.followId);
            EXPECT_EQ(t.events.ids, expected);
            for (auto& state : seen)
                EXPECT_EQ(state, std::make_pair(c.after[0], c.after[1]));
        }
}

TEST(KT840TypeLogicPairs, RemoteSideOfTheBusPairLeads)
{
    // Setting local to 1 from construction clears remote. Remote(0) then finds (0,1) already
    // holding and signals only itself. Remote(1) flips both and signals remote, local, remote.
    Model t;
    t.m.enableAxisI2cLocal(1);
    ASSERT_FALSE(t.m.isAxisI2cRemote());
    t.events.clear();
    t.m.enableAxisI2cRemote(0);
    EXPECT_EQ(t.events.ids, std::vector<std::string>{std::string(M::axisI2cRemoteId)});
    t.events.clear();
    t.m.enableAxisI2cRemote(1);
    EXPECT_EQ(t.events.ids, (std::vector<std::string>{std::string(M::axisI2cRemoteId),
                                                      std::string(M::axisI2cLocalId),
                                                      std::string(M::axisI2cRemoteId)}));
    EXPECT_FALSE(t.m.isAxisI2cLocal());
}

// ---- Used flags -------------------------------------------------------------

TEST(KT840TypeLogicUsed, AChangeOfAUsedFlagEnablesTheControlsOfAxes2And3)
{
    Model t;
    // A used flag that changes signals itself and then each enabled flag that changes to 1. From
    // construction both enables go 0 to 1, so both signal.
    t.m.enableAxis3Used(1);
    EXPECT_EQ(t.events.ids,
              (std::vector<std::string>{std::string(M::axis3UsedId), std::string(M::axis2EnabledId),
                                        std::string(M::axis3EnabledId)}));
    EXPECT_EQ(t.m.isAxis2Enabled(), 1);
    EXPECT_EQ(t.m.isAxis3Enabled(), 1);

    // Clearing a flag enables them too; the ones already true stay silent.
    t.m.enableAxis3Enabled(0);
    t.events.clear();
    // Clearing the flag is also a change. axis2Enabled is already 1 and stays silent, while
    // axis3Enabled, cleared just before, goes back to 1 and signals.
    t.m.enableAxis3Used(0);
    EXPECT_EQ(t.events.ids, (std::vector<std::string>{std::string(M::axis3UsedId),
                                                      std::string(M::axis3EnabledId)}));

    // The same value: nothing, the enable flags are left alone.
    t.m.enableAxis2Used(1);
    t.m.enableAxis2Enabled(0);
    t.events.clear();
    // The used flag already holds 1, so nothing is signalled and the cleared axis2Enabled keeps
    // its 0.
    t.m.enableAxis2Used(1);
    EXPECT_TRUE(t.events.ids.empty());
    EXPECT_EQ(t.m.isAxis2Enabled(), 0);
}

// ---- Transfer flags ---------------------------------------------------------

TEST(KT840TypeLogicReady, ReadyDrivesBusyAndEndsWithFinished)
{
    Model t;
    // Ready going 0 to 1 signals itself and then ioFinished. Busy is already false, so it neither
    // changes nor signals.
    t.m.enableIoReady(1); // from construction: busy stays false, unsignalled
    EXPECT_EQ(t.events.ids,
              (std::vector<std::string>{std::string(M::ioReadyId), std::string(M::ioFinishedId)}));
    EXPECT_FALSE(t.m.isIoBusy());
    t.events.clear();
    // Ready going to 0 sets busy, signalling ready then busy, with no finished event.
    t.m.enableIoReady(0);
    EXPECT_EQ(t.events.ids,
              (std::vector<std::string>{std::string(M::ioReadyId), std::string(M::ioBusyId)}));
    EXPECT_TRUE(t.m.isIoBusy());
    t.events.clear();
    t.m.enableIoReady(1);
    EXPECT_EQ(t.events.ids,
              (std::vector<std::string>{std::string(M::ioReadyId), std::string(M::ioBusyId),
                                        std::string(M::ioFinishedId)}));
    t.events.clear();
    t.m.enableIoReady(1);
    EXPECT_TRUE(t.events.ids.empty());
}

// ---- Antenna lists -----------------------------------------------------------

TEST(KT840TypeLogicLists, MakeAntListCopiesTheFirstBaseEntriesAndNeverReadsPastTheBase)
{
    KT840TypeLogic m;
    std::vector<std::pair<int, std::string>> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.emplace_back(i, "n" + std::to_string(i));
    const AntListPtr base = listOf(twelve);

    // Zero, negative and null-base requests all yield an empty list, never null; `->empty()` is
    // called on each result.
    EXPECT_TRUE(m.makeAntList(0, base)->empty());
    EXPECT_TRUE(m.makeAntList(-1, base)->empty());
    EXPECT_TRUE(m.makeAntList(5, nullptr)->empty());

    const AntListPtr all = m.makeAntList(12, base);
    ASSERT_EQ(all->size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        const NameObject& copy = *(*all)[i];
        const NameObject& from = *(*base)[i];
        // Each entry is a new object with the base entry's fields copied, not a shared pointer.
        EXPECT_NE(&copy, &from);
        EXPECT_EQ(copy.nr(), i);
        EXPECT_EQ(copy.shortName(), from.shortName());
        EXPECT_EQ(copy.longName(), from.longName());
        EXPECT_EQ(copy.andMask1(), from.andMask1());
        EXPECT_EQ(copy.andMask2(), from.andMask2());
        EXPECT_EQ(copy.orMask1(), from.orMask1());
        EXPECT_EQ(copy.orMask2(), from.orMask2());
        EXPECT_EQ(copy.andMask2Text(), from.andMask2Text());
    }
    // A card may carry 13 or 1000: the list ends with the base.
    EXPECT_EQ(m.makeAntList(13, base)->size(), 12u);
    // The copy stops at the base's end, so 13 or 1000 both give the base's 12 entries.
    EXPECT_EQ(m.makeAntList(1000, base)->size(), 12u);
}

TEST(KT840TypeLogicLists, UpdateMatchesByNumberAndUpdatesEveryMatch)
{
    KT840TypeLogic m;
    const AntListPtr target = listOf({{0, "a"}, {1, "b"}, {1, "c"}, {2, "d"}});
    const AntListPtr source = listOf({{1, "new"}, {7, "none"}});
    // Target entries are matched by number against the source. Both nr-1 entries take "new", and
    // the source's nr 7 matches nothing and is ignored.
    m.updateAntList(target, source);
    EXPECT_EQ((*target)[0]->longName(), "a");
    EXPECT_EQ((*target)[1]->longName(), "new");
    EXPECT_EQ((*target)[2]->longName(), "new");
    EXPECT_EQ((*target)[2]->shortName(), "new");
    EXPECT_EQ((*target)[2]->orMask2(), 4);
    EXPECT_EQ((*target)[3]->longName(), "d");
    EXPECT_EQ((*source)[0]->longName(), "new"); // the source is not changed
    // A null target or source is a no-op; the test only needs these calls to return.
    m.updateAntList(nullptr, source);           // nothing to update: nothing happens
    m.updateAntList(target, nullptr);
}

TEST(KT840TypeLogicLists, CountSettersBeforeTheFirstInitBuildEmptyLists)
{
    Model t;
    // Before the first init the base lists are null, so the lists built are empty. The counts are
    // still stored as given, even -1 and 13.
    t.m.setAntCount1(3);
    t.m.setAntCount4(-1);
    t.m.setAntCount2(13);
    ASSERT_NE(t.m.antList1(), nullptr);
    EXPECT_TRUE(t.m.antList1()->empty());
    EXPECT_TRUE(t.m.antList2()->empty());
    EXPECT_EQ(t.m.antCount2(), 13);
    EXPECT_EQ(t.m.antCount4(), -1);
}

// The port-indexed forms reach the port's own attribute and signal its own id.
TEST(KT840TypeLogicLists, PortIndexedFormsReachTheirPort)
{
    const std::string listIds[] = {"KT840TypeLogic::antList1", "KT840TypeLogic::antList2",
                                   "KT840TypeLogic::antList3", "KT840TypeLogic::antList4"};
    const std::string countIds[] = {"KT840TypeLogic::antCount1", "KT840TypeLogic::antCount2",
                                    "KT840TypeLogic::antCount3", "KT840TypeLogic::antCount4"};
    for (int p = 1; p <= 4; ++p)
    {
        Model t;
        EXPECT_EQ(M::antListId(p), listIds[p - 1]);
        EXPECT_EQ(M::antCountId(p), countIds[p - 1]);
        const AntListPtr list = listOf({{p, "x"}});
        // For each port 1 to 4, the port-indexed setter must emit exactly one event, carrying that
        // port's own list id.
        t.m.setAntList(p, list);
        EXPECT_EQ(t.m.antList(p), list);
        EXPECT_EQ(t.events.count(M::antListId(p)), 1u) << p;
        EXPECT_EQ(t.events.ids.size(), 1u) << p;
    }
}

// A model after its first init, in a folder without a configuration file.
class KT840TypeLogicInit : public ::testing::Test
{
protected:
    // `here` is built from dir's path after `dir` exists, because members are initialised in
    // declaration order.
    KT840TypeLogicInit() : here(dir.path())
    {
        m.enableNotification();
        ad.enableNotification();
        m.setAdCtrl(&ad);
        // Runs the first init, then clears its events so each test sees only its own.
        m.init();
        events.clear();
    }
    fixtures::TempDir dir;
    fixtures::CurrentDir here;
    AdCtrl ad;
    KT840TypeLogic m;
    EventLog events{m};
};

// A configuration file that is missing keeps the built-in values silently;
// one that is there but cannot be read keeps them too, and says so.
TEST_F(KT840TypeLogicInit, AConfigurationFileThatCannotBeReadIsSaidAndTheDefaultsKept)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* said;
    };
    const std::string file = dir.file(M::kConfigFileName);
    const Case cases[] = {
        {"missing", [] {}, ""},
        {"a folder", [&] { std::filesystem::create_directory(file); },
         "Kt840cfg.dll could not be read (Invalid argument): the built-in values are used\n"},
        {"a FIFO, which is not opened", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "Kt840cfg.dll could not be read (Invalid argument): the built-in values are used\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the last case's file or folder first; filesystem::remove deletes a file or an
        // empty directory.
        std::filesystem::remove(file);
        c.make();
        // Setting 2 first shows that init restores the built-in 4, rather than merely keeping what
        // was there.
        m.setPortCount(2);
        // Captures standard error around init alone, so only the configuration message is
        // compared.
        fixtures::StdoutCapture said(STDERR_FILENO);
        m.init();
        EXPECT_EQ(said.text(), c.said);
        EXPECT_EQ(m.portCount(), 4);
        EXPECT_EQ(m.comPort(), "com1");
    }
}

TEST_F(KT840TypeLogicInit, CountChangeRebuildsTheListBeforeItSignalsAndKeepsTheOldList)
{
    // After init, port 1 counts 4 and shows 4 entries.
    ASSERT_EQ(m.antCount1(), 4);
    const AntListPtr before = m.antList1();
    ASSERT_EQ(before->size(), 4u);
    std::vector<std::pair<std::string, std::size_t>> seen;
    events.onEvent = [&](const INotificationEvent& e)
    { seen.emplace_back(std::string(e.notificationId()), std::size_t(m.antCount1())); };

    m.setAntCount1(5);
    EXPECT_EQ(events.ids,
              (std::vector<std::string>{std::string(M::antList1Id), std::string(M::antCount1Id)}));
    // The count reads 5 already at the list's event, so the count is stored before either signal
    // is sent.
    EXPECT_EQ(seen.front().second, 5u); // the count is stored when the list's event arrives
    const AntListPtr after = m.antList1();
    ASSERT_EQ(after->size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
    {
        // The rebuilt entries are copies of the base entries: other pointers, same names.
        EXPECT_NE((*after)[i], (*m.baseAntList1())[i]);
        EXPECT_EQ((*after)[i]->longName(), (*m.baseAntList1())[i]->longName());
    }
    // The old list is replaced, not changed, so whoever held it still sees 4 entries.
    EXPECT_EQ(before->size(), 4u); // still whole for whoever holds it

    events.clear();
    // The same count signals nothing and keeps the very same list pointer.
    m.setAntCount1(5);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_EQ(m.antList1(), after);

    // The base list holds 12 entries after init, so 13 builds 12 entries while the count keeps 13.
    m.setAntCount1(13);
    EXPECT_EQ(m.antList1()->size(), 12u);
    EXPECT_EQ(m.antCount1(), 13);
}

TEST_F(KT840TypeLogicInit, AnEditedNameSurvivesACountChangeThroughTheBaseList)
{
    (*m.antList1())[2]->setLongName("Yagi");
    // As the antenna-names page does: merge, then change the count.
    m.updateAntList(m.baseAntList1(), m.antList1());
    // Trace: entry 2 is renamed and merged into the base. Shrinking to 2 and merging touches
    // entries 0 and 1 only. Growing to 4 copies entry 2 back from the base, still "Yagi".
    m.setAntCount1(2);
    m.updateAntList(m.baseAntList1(), m.antList1());
    m.setAntCount1(4);
    EXPECT_EQ((*m.antList1())[2]->longName(), "Yagi");

    // Without the merge the base list's name comes back.
    (*m.antList1())[3]->setLongName("Dipole");
    // Entry 3's edit was never merged. Shrinking drops it, and growing copies the base's entry,
    // whose long name is "4".
    m.setAntCount1(2);
    m.setAntCount1(4);
    EXPECT_EQ((*m.antList1())[3]->longName(), "4");
}

TEST_F(KT840TypeLogicInit, ReplacedListsStayValidWhileHeldAndAreReleasedAfterwards)
{
    // Weak pointers observe without holding. Init replaces both the base and the shown lists, and
    // nothing else keeps the old ones alive.
    std::weak_ptr<const AntList> shown = m.antList1();
    std::weak_ptr<const AntList> base = m.baseAntList1();
    AntListPtr held = m.antList2();
    std::weak_ptr<NameObject> entry = (*held)[0];
    m.init(); // new base lists, new shown lists
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(base.expired());
    EXPECT_FALSE(entry.expired());
    EXPECT_EQ(held->size(), 4u);
    EXPECT_EQ((*held)[0]->longName(), "1");
    // Dropping the last holder frees the entry, so no base or other list shared it.
    held.reset();
    EXPECT_TRUE(entry.expired());
}

} // namespace
