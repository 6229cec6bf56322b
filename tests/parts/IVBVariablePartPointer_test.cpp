/*
 * Tests IVBVariablePartPointer, a variable whose target part can be set, changed or cleared while
 * observers stay attached to the variable itself. The target's events are relayed to those
 * observers, and setting a target signals initializeId and targetId. The variable also copes with
 * either side being destroyed first, even mid-notification. IVBCreationBracket is tested too:
 * nested brackets defer a connect step until each one closes. Valve, Gauge and Field are small
 * parts built for these tests.
 */
#include <parts/Parts.hpp>

#include "fixtures/EventLog.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The part of the framework header's example.
class Valve : public IStandardNotifier
{
public:
    static constexpr INotificationId flowId = "Valve::flow";
    static constexpr INotificationId nameId = "Valve::name";

    int32_t flow() const { return flow_; }
    Valve& setFlow(int32_t v)
    {
        changeValue(flow_, v, flowId);
        return *this;
    }
    const std::string& name() const { return name_; }
    Valve& setName(const std::string& v)
    {
        changeValue(name_, v, nameId);
        return *this;
    }
    Valve& initializePart()
    {
        notifyObservers(IVBMiscellaneousIds::readyId);
        return *this;
    }

private:
    int32_t flow_ = 0;
    std::string name_;
};

// A part that is no notifier itself.
class Gauge
{
public:
    static constexpr INotificationId levelId = "Gauge::level";
    // Gauge enables its member notifier on construction, and setLevel signals levelId through that
    // member rather than through Gauge itself.
    Gauge() { impl_->enableNotification(); }
    IStandardNotifier& notifier() { return *impl_; }
    void setLevel(int v)
    {
        level_ = v;
        impl_->notifyObservers(levelId);
    }

private:
    std::unique_ptr<IStandardNotifier> impl_ = std::make_unique<IStandardNotifier>();
    int level_ = 0;
};

// A control: a text field that signals its text.
class Field : public IStandardNotifier
{
public:
    static constexpr INotificationId textId = "Field::text";
    Field() { enableNotification(); }
    const std::string& text() const { return text_; }
    void setText(const std::string& t) { changeValue(text_, t, textId); }

private:
    std::string text_;
};

TEST(IVBVariablePartPointer, HeaderExampleBindsBothWays)
{
    Valve valve;
    valve.enableNotification();
    valve.setFlow(12);
    Field field;

    IVBVariablePartPointer<Valve> var;
    IVBBinding flow;
    // toControl copies the target's flow into the field; it runs on the relayed flowId and on
    // initializeId, which setTarget signals.
    auto toControl = [&] { field.setText(std::to_string(var->flow())); };
    flow.connect(var, Valve::flowId, toControl);
    flow.connect(var, IVBVariableClassBase::initializeId, toControl);
    int writes = 0;
    flow.connect(field, Field::textId,
                 [&]
                 {
                     ++writes;
                     if (var.target())
                         var->setFlow(std::atoi(field.text().c_str()));
                 });

    field.setText("3"); // no target: the model keeps its value
    EXPECT_EQ(valve.flow(), 12);
    // setTarget signals initializeId, so the field shows 12; the field's textId echo is dropped by
    // the busy binding, and writes stays 1.
    var.setTarget(&valve);
    EXPECT_EQ(field.text(), "12");
    valve.setFlow(5);
    EXPECT_EQ(field.text(), "5");
    // 77 reaches the valve, but the relayed flowId echo is dropped while the binding is busy;
    // writes ends at 2, from "3" and "77".
    field.setText("77");
    EXPECT_EQ(valve.flow(), 77);
    EXPECT_EQ(field.text(), "77");
    EXPECT_EQ(writes, 2);
    // With the target cleared, the valve's later change reaches no one.
    var.setTarget(nullptr);
    valve.setFlow(1);
    EXPECT_EQ(field.text(), "77");
}

TEST(IVBVariablePartPointer, RetargetingSignalsAndFollowsTheNewTarget)
{
    Valve a, b;
    a.enableNotification();
    b.enableNotification();
    IVBVariablePartPointer<Valve*> var;
    EventLog log;
    var.addObserverForAll(log);

    // A first target signals initializeId, then targetId; setting the same target again signals
    // nothing.
    var.setTarget(&a);
    EXPECT_EQ(log.ids, (std::vector<std::string>{"IVBVariableClassBase::initializeId",
                                                 "IVBVariableClassBase::targetId"}));
    log.ids.clear();
    var.setTarget(&a); // same target: nothing
    EXPECT_TRUE(log.ids.empty());

    // Moving to b unhooks the variable from a, so a's flow change is not relayed and a keeps no
    // observers.
    var.setTarget(&b);
    log.ids.clear();
    a.setFlow(1); // old target: no longer relayed
    b.setName("x");
    EXPECT_EQ(log.ids, std::vector<std::string>{"Valve::name"});
    EXPECT_FALSE(a.isObservedBy(log));
    EXPECT_EQ(a.observerCount(Valve::flowId), 0u);

    log.ids.clear();
    // Clearing signals only targetId, with no initializeId, since there is no target to
    // initialize.
    var.setTarget(nullptr);
    EXPECT_EQ(log.ids, std::vector<std::string>{"IVBVariableClassBase::targetId"});
    EXPECT_EQ(b.observerCount(Valve::flowId), 0u);
}

TEST(IVBVariablePartPointer, InitializeCarriesItsDirection)
{
    Valve v;
    IVBVariablePartPointer<Valve> var;
    std::vector<IVBVariableClassBase::Direction> seen;
    IVBConnection c([&](const INotificationEvent& e)
                    { seen.push_back(IVBVariableClassBase::directionOf(e)); });
    c.attach(var, IVBVariableClassBase::initializeId);
    var.initialize(IVBVariableClassBase::Direction::toObject); // no target: nothing
    // setTarget signals initializeId with direction toControls, and the explicit call then carries
    // toObject, giving the two entries checked below.
    var.setTarget(&v);
    var.initialize(IVBVariableClassBase::Direction::toObject);
    EXPECT_EQ(seen, (std::vector<IVBVariableClassBase::Direction>{
                        IVBVariableClassBase::Direction::toControls,
                        IVBVariableClassBase::Direction::toObject}));
}

TEST(IVBVariablePartPointer, RelaysEventsOfAPartWithoutNotifierBase)
{
    Gauge g;
    // Gauge is no IStandardNotifier, yet the levelId its member notifier signals reaches the
    // variable's observer.
    IVBVariablePartPointer<Gauge> var;
    EventLog log;
    var.addObserver(log, Gauge::levelId);
    var.setTarget(&g);
    g.setLevel(3);
    EXPECT_EQ(log.ids, std::vector<std::string>{"Gauge::level"});
}

// Teardown, model first: the variable forgets the dead target.
TEST(IVBVariablePartPointer, TargetDeletedFirstNullsTheVariable)
{
    auto valve = std::make_unique<Valve>();
    valve->enableNotification();
    IVBVariablePartPointer<Valve> var;
    EventLog log;
    var.addObserver(log, IVBVariableClassBase::targetId);
    var.setTarget(valve.get());
    log.ids.clear();
    // Destroying the target clears the variable and signals targetId once.
    valve.reset();
    EXPECT_EQ(var.target(), nullptr);
    EXPECT_EQ(log.ids, std::vector<std::string>{"IVBVariableClassBase::targetId"});
    Valve other; // may reuse the address: a new target, not "the same"
    var.setTarget(&other);
    EXPECT_EQ(var.target(), &other);
}

// Teardown, page first: the variable and its bindings go, the model lives on.
TEST(IVBVariablePartPointer, VariableDeletedFirstLeavesTheTargetClean)
{
    Valve valve;
    valve.enableNotification();
    {
        auto var = std::make_unique<IVBVariablePartPointer<Valve>>();
        auto binding = std::make_unique<IVBBinding>();
        int seen = 0;
        binding->connect(*var, Valve::flowId, [&] { ++seen; });
        var->setTarget(&valve);
        valve.setFlow(4);
        EXPECT_EQ(seen, 1);
        var.reset(); // before its binding
        binding.reset();
    }
    // The variable was destroyed first, so the valve keeps no flowId observer and its later change
    // runs nothing.
    EXPECT_EQ(valve.observerCount(Valve::flowId), 0u);
    valve.setFlow(5);
}

TEST(IVBVariablePartPointer, TargetDeletedDuringItsOwnNotify)
{
    auto valve = std::make_unique<Valve>();
    valve->enableNotification();
    IVBVariablePartPointer<Valve> var;
    var.setTarget(valve.get());
    // killer destroys the valve while the valve is still signalling flowId. Afterwards the
    // variable holds no target, and later, attached after killer, is never run.
    IVBConnection killer([&] { valve.reset(); });
    killer.attach(var, Valve::flowId);
    int after = 0;
    IVBConnection later([&] { ++after; });
    later.attach(var, Valve::flowId);
    valve->setFlow(3);
    EXPECT_EQ(var.target(), nullptr);
    EXPECT_EQ(after, 0);
}

// depth counts the open brackets. Each bracket's connect step runs when it closes at scope end,
// inner first, and depth already excludes that bracket then, hence 1 inside inner's step.
TEST(IVBCreationBracket, ConnectStepsRunAtEachCloseInnerFirst)
{
    std::vector<std::string> log;
    EXPECT_EQ(IVBCreationBracket::depth(), 0);
    {
        IVBCreationBracket outer([&] { log.push_back("connect outer"); });
        log.push_back("create outer");
        {
            IVBCreationBracket inner(
                [&]
                {
                    log.push_back("connect inner");
                    EXPECT_EQ(IVBCreationBracket::depth(), 1);
                });
            log.push_back("create inner");
            EXPECT_EQ(IVBCreationBracket::depth(), 2);
        }
        // A bracket built without a step only adds to depth while it is open.
        IVBCreationBracket second; // no connect step
        log.push_back("after inner");
    }
    EXPECT_EQ(IVBCreationBracket::depth(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"create outer", "create inner", "connect inner",
                                             "after inner", "connect outer"}));
}

TEST(IVBCreationBracket, CloseRunsTheStepOnceAndUnwindingRunsNone)
{
    int runs = 0;
    {
        IVBCreationBracket b([&] { ++runs; });
        // close runs the step once; the second close and the destructor run nothing more.
        b.close();
        b.close();
        EXPECT_FALSE(b.isOpen());
    }
    EXPECT_EQ(runs, 1);
    try
    {
        IVBCreationBracket b([&] { ++runs; });
        // A bracket left by an exception runs no connect step, yet still brings depth back to 0.
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(IVBCreationBracket::depth(), 0);
}

} // namespace
