/*
 * Tests the notifier that observers attach to. Events are sent only while notification is enabled
 * and reach the observers of an id in the order they were attached. Dispatch keeps working when,
 * during an event, an observer attaches others, detaches, is deleted, notifies again or deletes
 * the notifier. Recorder logs "name:id" for each event and "name:dead" when the notifier dies, and
 * its hook makes those changes from inside a dispatch.
 */
#include <parts/Parts.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Ids are text: a string built at run time with the same characters matches aId (see
// IdsCompareByText).
constexpr INotificationId aId = "Test::a";
constexpr INotificationId bId = "Test::b";

// Records "name:id" for every event; runs an optional hook first.
class Recorder : public INotificationObserver
{
public:
    // log_ is a reference, so the vector must outlive the recorder.
    Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void dispatchNotificationEvent(const INotificationEvent& e) override
    {
        log_.push_back(name_ + ":" + std::string(e.notificationId()));
        if (hook)
            hook(e);
    }
    void notifierDeleted(IStandardNotifier&) override { log_.push_back(name_ + ":dead"); }
    // Runs after the event has been logged, so the log shows the event before anything the hook
    // causes.
    std::function<void(const INotificationEvent&)> hook;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(IStandardNotifier, OffUntilEnabledThenAttachOrderPerId)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    Recorder r1(log, "r1"), r2(log, "r2"), r3(log, "r3");
    // The second attach of r2 to aId is ignored: r2 keeps its first place, before r1, and the
    // count for aId is 2.
    n.addObserver(r2, aId).addObserver(r1, aId).addObserver(r3, bId).addObserver(r2, aId);
    n.notifyObservers(aId);
    EXPECT_TRUE(log.empty());
    n.enableNotification();
    n.notifyObservers(aId);
    n.notifyObservers(bId);
    n.disableNotification();
    // After disableNotification, bId reaches no one.
    n.notifyObservers(bId);
    EXPECT_EQ(log, (std::vector<std::string>{"r2:Test::a", "r1:Test::a", "r3:Test::b"}));
    EXPECT_EQ(n.observerCount(aId), 2u);
}

TEST(IStandardNotifier, IdsCompareByText)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    n.enableNotification();
    Recorder r(log, "r");
    std::string dynamic = "Test::";
    dynamic += "a";
    n.addObserver(r, dynamic);
    dynamic = "changed"; // the notifier keeps its own copy
    n.notifyObservers(aId);
    EXPECT_EQ(log, std::vector<std::string>{"r:Test::a"});
}

TEST(IStandardNotifier, EventCarriesSourceAndPayload)
{
    IStandardNotifier n;
    n.enableNotification();
    // A connection whose callback takes the event, so the test can inspect its source and payload.
    IVBConnection c(
        [&](const INotificationEvent& e)
        {
            EXPECT_EQ(e.notifier(), &n);
            ASSERT_NE(e.eventDataAs<int>(), nullptr);
            EXPECT_EQ(*e.eventDataAs<int>(), 42);
            // eventDataAs<T> gives null when the payload is not a T.
            EXPECT_EQ(e.eventDataAs<double>(), nullptr);
        });
    c.attach(n, aId);
    n.notifyObservers(aId, 42);
}

TEST(IStandardNotifier, DispatchSurvivesAttachDetachDeleteDuringNotify)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    n.enableNotification();
    auto r1 = std::make_unique<Recorder>(log, "r1");
    auto r2 = std::make_unique<Recorder>(log, "r2");
    auto r3 = std::make_unique<Recorder>(log, "r3");
    Recorder late(log, "late");
    r1->hook = [&](const INotificationEvent&)
    {
        // The hook attaches late, deletes r2 and detaches r3 during the first dispatch. r2 and r3
        // get nothing, and late is first called by the next notify.
        n.addObserver(late, aId);   // first called by the next notify
        r2.reset();                 // deleted: skipped
        n.removeObserver(*r3, aId); // detached: skipped
    };
    n.addObserver(*r1, aId).addObserver(*r2, aId).addObserver(*r3, aId);
    n.notifyObservers(aId);
    EXPECT_EQ(log, std::vector<std::string>{"r1:Test::a"});
    log.clear();
    r1->hook = nullptr;
    n.notifyObservers(aId);
    EXPECT_EQ(log, (std::vector<std::string>{"r1:Test::a", "late:Test::a"}));
}

TEST(IStandardNotifier, ReentrantNotifyRunsNestedEventsInPlace)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    n.enableNotification();
    Recorder r1(log, "r1"), r2(log, "r2");
    // r1's handler for a notifies b. That nested dispatch runs to its end before r2 gets a, so the
    // log reads r1:a, r1:b, r2:b, r2:a.
    r1.hook = [&](const INotificationEvent& e)
    {
        if (e.notificationId() == aId)
            n.notifyObservers(bId);
    };
    n.addObserver(r1, aId).addObserver(r1, bId).addObserver(r2, aId).addObserver(r2, bId);
    n.notifyObservers(aId);
    EXPECT_EQ(log,
              (std::vector<std::string>{"r1:Test::a", "r1:Test::b", "r2:Test::b", "r2:Test::a"}));
}

TEST(IStandardNotifier, ObserverMayDeleteTheNotifierDuringDispatch)
{
    std::vector<std::string> log;
    auto n = std::make_unique<IStandardNotifier>();
    n->enableNotification();
    Recorder r1(log, "r1"), r2(log, "r2");
    // r1 deletes the notifier in the middle of dispatch. r2 never gets a, and each recorder is
    // told "dead" once.
    r1.hook = [&](const INotificationEvent&) { n.reset(); };
    n->addObserver(r1, aId).addObserver(r2, aId);
    n->notifyObservers(aId);
    EXPECT_EQ(log, (std::vector<std::string>{"r1:Test::a", "r1:dead", "r2:dead"}));
}

TEST(IStandardNotifier, DyingNotifierTellsEachObserverOnceAndForgetsIt)
{
    std::vector<std::string> log;
    Recorder r(log, "r");
    {
        IStandardNotifier n;
        // r is attached in three ways but gets a single "dead".
        n.addObserver(r, aId).addObserver(r, bId).addObserverForAll(r);
        EXPECT_TRUE(n.isObservedBy(r));
    }
    EXPECT_EQ(log, std::vector<std::string>{"r:dead"});
    r.stopObservingAll(); // nothing left to detach from
}

TEST(IStandardNotifier, DyingObserverDetachesItself)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    n.enableNotification();
    {
        Recorder r(log, "r");
        // Leaving the scope destroys r, which detaches it from its id and from the all-ids list.
        n.addObserver(r, aId).addObserverForAll(r);
    }
    EXPECT_EQ(n.observerCount(aId), 0u);
    n.notifyObservers(aId);
    EXPECT_TRUE(log.empty());
}

TEST(IStandardNotifier, ObserverForAllSeesEveryIdInAttachOrder)
{
    std::vector<std::string> log;
    IStandardNotifier n;
    n.enableNotification();
    Recorder one(log, "one"), all(log, "all");
    n.addObserver(one, aId).addObserverForAll(all);
    // one sees only a. all sees a after one, in attach order, and then b.
    n.notifyObservers(aId).notifyObservers(bId);
    n.removeObserverForAll(all);
    n.notifyObservers(bId);
    EXPECT_EQ(log, (std::vector<std::string>{"one:Test::a", "all:Test::a", "all:Test::b"}));
}

TEST(IStandardNotifier, ForeignThreadUseIsReportedInDebugBuilds)
{
#if defined(NDEBUG) && !defined(KT_PARTS_THREAD_CHECK)
    GTEST_SKIP() << "thread check is compiled in debug builds only";
#else
    int violations = 0;
    auto previous = IStandardNotifier::setThreadViolationHandler([&](const IStandardNotifier&)
                                                                 { ++violations; });
    IStandardNotifier n;
    // n was made on the main thread, so a notify from another thread calls the handler once.
    std::thread([&] { n.notifyObservers(aId); }).join();
    EXPECT_EQ(violations, 1);
    // Lifts the check for n, so the next foreign-thread notify is not reported.
    n.allowAnyThread();
    std::thread([&] { n.notifyObservers(aId); }).join();
    EXPECT_EQ(violations, 1);
    IStandardNotifier m;
    std::thread(
        [&]
        {
            // m moves to the new thread, so its notify there is not reported.
            m.adoptCurrentThread();
            m.notifyObservers(aId);
        })
        .join();
    EXPECT_EQ(violations, 1);
    // Restores the handler that was in place before, for the tests that follow.
    IStandardNotifier::setThreadViolationHandler(previous);
#endif
}

} // namespace
