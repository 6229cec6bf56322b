/*
 * Checks IVBConnection, which runs one action when its source signals the one event id it is
 * attached to, and IVBBinding, which groups connections under a shared busy flag. While a binding
 * is busy, notifications its own actions cause do not run that binding's other connections.
 * ConnectionGuard takes an IVBBusyFlag only when it is free and gives it back at scope end, even
 * on a throw.
 */
#include <parts/Parts.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr INotificationId aId = "Test::a";
constexpr INotificationId bId = "Test::b";

// The bId notification is ignored, aId runs the action once and fire() once more, so runs ends at
// 2.
TEST(IVBConnection, RunsForItsOneEventAndFiresOnce)
{
    IStandardNotifier n;
    n.enableNotification();
    int runs = 0;
    IVBConnection c([&] { ++runs; });
    c.attach(n, aId);
    n.notifyObservers(bId);
    n.notifyObservers(aId);
    c.fire();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(c.source(), &n);
    EXPECT_EQ(c.eventId(), aId);
}

TEST(IVBConnection, FireRunsEvenWhileTheSourceIsNotEnabled)
{
    IStandardNotifier n;
    IStandardNotifier* seen = nullptr;
    // fire() still hands the action an event whose notifier is the source, although n never
    // enabled notification.
    IVBConnection c([&](const INotificationEvent& e) { seen = e.notifier(); });
    c.attach(n, aId).fire();
    EXPECT_EQ(seen, &n);
}

TEST(IVBConnection, ReattachMovesToTheNewSource)
{
    IStandardNotifier n1, n2;
    n1.enableNotification();
    n2.enableNotification();
    int runs = 0;
    IVBConnection c([&] { ++runs; });
    // The second attach replaces the first, so n1's aId below does not run the action; only n2's
    // bId does.
    c.attach(n1, aId).attach(n2, bId);
    n1.notifyObservers(aId);
    n2.notifyObservers(bId);
    EXPECT_EQ(runs, 1);
    c.detach();
    n2.notifyObservers(bId);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(c.isAttached());
}

TEST(IVBConnection, SourceDestroyedFirstLeavesItDetached)
{
    IVBConnection c([] {});
    {
        IStandardNotifier n;
        c.attach(n, aId);
    }
    EXPECT_FALSE(c.isAttached());
    c.fire(); // no source: the event has none either
}

TEST(IVBConnection, ActionMayDeleteItsOwnConnection)
{
    IStandardNotifier n;
    n.enableNotification();
    auto c = std::make_unique<IVBConnection>();
    int runs = 0;
    c->setAction(IVBConnection::SimpleAction(
        [&]
        {
            ++runs;
            c.reset();
        }));
    c->attach(n, aId);
    n.notifyObservers(aId);
    // The action destroyed its connection during the first notification, so the second runs
    // nothing and runs stays 1.
    n.notifyObservers(aId);
    EXPECT_EQ(runs, 1);
}

TEST(IVBBinding, SharedBusyFlagStopsTheEcho)
{
    // A model attribute and a control text, bound both ways.
    IStandardNotifier model, control;
    model.enableNotification();
    control.enableNotification();
    int modelValue = 0, controlValue = 0, toControl = 0, toModel = 0;
    IVBBinding b;
    b.connect(model, aId,
              [&]
              {
                  ++toControl;
                  controlValue = modelValue;
                  control.notifyObservers(bId); // the echo reaches the other half: ignored
              });
    b.connect(control, bId,
              [&]
              {
                  ++toModel;
                  modelValue = controlValue;
                  model.notifyObservers(aId);
              });
    // Trace: modelValue 7 runs the first action (toControl 1), and its bId echo is dropped because
    // the binding is busy; controlValue 9 then runs the second (toModel 1), whose aId echo is
    // dropped likewise.
    modelValue = 7;
    model.notifyObservers(aId);
    EXPECT_EQ(controlValue, 7);
    controlValue = 9;
    control.notifyObservers(bId);
    EXPECT_EQ(modelValue, 9);
    EXPECT_EQ(toControl, 1);
    EXPECT_EQ(toModel, 1);
    EXPECT_FALSE(b.isBusy());
}

TEST(IVBBinding, OtherBindingsStillReactWhileOneIsBusy)
{
    IStandardNotifier n;
    n.enableNotification();
    std::vector<std::string> log;
    IVBBinding first, second;
    first.connect(n, aId,
                  [&]
                  {
                      log.push_back("first");
                      n.notifyObservers(bId);
                  });
    first.connect(n, bId, [&] { log.push_back("first-echo"); });
    second.connect(n, bId, [&] { log.push_back("second"); });
    n.notifyObservers(aId);
    // first's busy flag blocks its own bId connection, but second has a flag of its own and still
    // logs.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(IVBBinding, GuardIsReleasedWhenTheActionThrows)
{
    IStandardNotifier n;
    n.enableNotification();
    IVBBinding b;
    int runs = 0;
    b.connect(n, aId,
              [&]
              {
                  ++runs;
                  throw std::runtime_error("boom");
              });
    EXPECT_THROW(n.notifyObservers(aId), std::runtime_error);
    // The throw left the flag released, so the direct fire() runs the action again and runs
    // reaches 2.
    EXPECT_FALSE(b.isBusy());
    EXPECT_THROW(b.connection(0).fire(), std::runtime_error);
    EXPECT_EQ(runs, 2);
}

TEST(IVBBinding, DestroyingTheBindingDetachesItsConnections)
{
    IStandardNotifier n;
    n.enableNotification();
    int runs = 0;
    {
        IVBBinding b;
        b.connect(n, aId, [&] { ++runs; });
        b.connect(n, bId, [&] { ++runs; });
        EXPECT_EQ(b.size(), 2u);
    }
    n.notifyObservers(aId).notifyObservers(bId);
    EXPECT_EQ(runs, 0);
    // Both connections went with the binding, so nothing runs and n keeps no aId observer.
    EXPECT_EQ(n.observerCount(aId), 0u);
}

TEST(ConnectionGuard, HoldsOnlyWhenFree)
{
    IVBBusyFlag flag;
    // The copy shares the flag's state: while outer holds flag, copy reports busy and a guard on
    // it fails; a fresh IVBBusyFlag compares unequal to flag.
    IVBBusyFlag copy = flag;
    {
        ConnectionGuard outer(flag);
        EXPECT_TRUE(outer);
        EXPECT_TRUE(copy.isBusy());
        ConnectionGuard inner(copy);
        EXPECT_FALSE(inner);
    }
    EXPECT_FALSE(flag.isBusy());
    EXPECT_FALSE(IVBBusyFlag() == flag);
}

} // namespace
