/*
 * Tests PageImplBase using a small notifying Card and a TestPageImpl that builds four controls.
 * Three controls are bound to Card values through bindings(), and the fourth is enabled by the
 * check box. TestPage is the canvas that owns the impl: it attaches the part, relays target
 * changes as its own cardId notification and enables notification. Tests cover control
 * identifiers, showing a new target without writing back, edits reaching the target, integer
 * parsing with a setter that echoes, a null target, and teardown of page and card in either order.
 */
#include <pages/PageImplBase.hpp>

#include <parts/IVBMiscellaneousIds.hpp>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// A small card object with a flag, a text and a number.
class Card : public IStandardNotifier
{
public:
    static constexpr INotificationId usedId = "Card::used";
    static constexpr INotificationId titleId = "Card::title";
    static constexpr INotificationId countId = "Card::count";
    int32_t isUsed() const { return used_; }
    Card& enableUsed(int32_t v)
    {
        // writes counts every setter call, so a test can tell whether the page wrote anything
        // while only showing values.
        ++writes;
        changeValue(used_, v, usedId);
        return *this;
    }
    const std::string& title() const { return title_; }
    Card& setTitle(const std::string& v)
    {
        ++writes;
        changeValue(title_, v, titleId);
        return *this;
    }
    int32_t count() const { return count_; }
    Card& setCount(int32_t v)
    {
        ++writes;
        changeValue(count_, v, countId);
        if (echo) // a setter that signals again while the binding writes
            notifyObservers(countId);
        return *this;
    }
    int writes = 0;
    bool echo = false;

private:
    int32_t used_ = 0;
    std::string title_;
    int32_t count_ = 0;
};

class TestPageImpl : public PageImplBase<Card>
{
public:
    QCheckBox* used = nullptr;
    QLineEdit* title = nullptr;
    QLineEdit* count = nullptr;
    QLineEdit* enabledByUsed = nullptr;

protected:
    // A control's identifier is the page's identifier plus its index, as the test below checks:
    // 15004 + 3 gives 15007.
    void buildSubparts() override
    {
        used = control<QCheckBox>(part(), 2, "CBUsed", {30, 170, 200, 30});
        title = control<QLineEdit>(part(), 3, "EFTitle", {30, 210, 200, 30});
        count = control<QLineEdit>(part(), 4, "EFCount", {30, 250, 200, 30});
        enabledByUsed = control<QLineEdit>(part(), 5, "EFDepends", {30, 290, 200, 30});
        bindings().checkBox(
            used, Card::usedId, [](Card& c) { return c.isUsed(); },
            [](Card& c, int32_t v) { c.enableUsed(v); });
        bindings().entryText(
            title, Card::titleId, [](Card& c) { return c.title(); },
            [](Card& c, const std::string& v) { c.setTitle(v); });
        // The integer binding takes card::kWordRange; the tests show 32767 accepted and
        // 99999999999 refused.
        bindings().entryInt(
            count, Card::countId, [](Card& c) { return c.count(); },
            [](Card& c, int32_t v) { c.setCount(v); }, card::kWordRange);
        // The dependent field's enabled state follows the check box, with or without a target.
        bindings().enables(used, enabledByUsed);
    }
};

class TestPage : public ICanvas
{
public:
    static constexpr INotificationId cardId = "TestPage::kT840TypeLogicId";
    TestPage()
        : ICanvas(15004, nullptr, nullptr, QRect(30, 30, 810, 360)),
          impl(std::make_unique<TestPageImpl>())
    {
        impl->attachPart(*this);
        impl->relayTargetChanges(*this, cardId);
        enableNotification();
    }
    // Resetting impl in the destructor body removes the part and its bindings while the ICanvas
    // base is still whole, since base destructors run after the body.
    ~TestPage() override { impl.reset(); }
    std::unique_ptr<TestPageImpl> impl;
};

struct Counter
{
    int count = 0;
    // Each notification observed through c increases count by one.
    IVBConnection c{[this] { ++count; }};
};

TEST(PageImplBase, ControlsCarryIdentifiersAndNames)
{
    TestPage page;
    EXPECT_EQ(page.findChild<QCheckBox*>("CBUsed"), page.impl->used);
    EXPECT_EQ(IWindow::id(page.impl->title), 15007u);
}

TEST(PageImplBase, NewTargetShowsItsValuesAndEditsReachIt)
{
    Card card;
    card.enableNotification();
    card.enableUsed(1).setTitle("Port A").setCount(12);
    card.writes = 0;

    TestPage page;
    // Before any target is set, the edit changes only the control, so the card's title stays "Port
    // A".
    page.impl->title->setText("typed before"); // no object: changes only the control
    EXPECT_EQ(card.title(), "Port A");

    Counter targetChanges;
    targetChanges.c.attach(page, TestPage::cardId);
    page.impl->setTarget(&card);
    EXPECT_TRUE(page.impl->used->isChecked());
    EXPECT_EQ(page.impl->title->text(), "Port A");
    EXPECT_EQ(page.impl->count->text(), "12");
    // writes was reset to 0 before the page existed, so any setter call during the refresh would
    // show here.
    EXPECT_EQ(card.writes, 0); // showing the values writes nothing back
    EXPECT_EQ(targetChanges.count, 1);

    page.impl->setTarget(&card); // the same object again: nothing at all
    EXPECT_EQ(targetChanges.count, 1);

    page.impl->title->setText("Port B");
    EXPECT_EQ(card.title(), "Port B");
    // The click clears the check box, which writes 0 to the card and disables the dependent field.
    page.impl->used->click();
    EXPECT_EQ(card.isUsed(), 0);
    EXPECT_FALSE(page.impl->enabledByUsed->isEnabled()); // the control binding

    // A negative value goes from the card to the field as "-5".
    card.setCount(-5); // a change of the object reaches the page
    EXPECT_EQ(page.impl->count->text(), "-5");
}

TEST(PageImplBase, EchoWhileWritingLeavesTheFieldAsTyped)
{
    Card card;
    card.enableNotification();
    TestPage page;
    page.impl->setTarget(&card);
    // With echo set, setCount notifies again while the binding is writing; the field must keep "
    // 42 " as typed rather than reformat it.
    card.echo = true;
    page.impl->count->setText(" 42 ");
    EXPECT_EQ(card.count(), 42);
    EXPECT_EQ(page.impl->count->text(), " 42 ");
    page.impl->count->setText(" 42abc"); // not one whole number: refused
    EXPECT_EQ(card.count(), 42);
    emit page.impl->count->editingFinished(); // the taken edit shows the stored value
    EXPECT_EQ(page.impl->count->text(), "42");
    page.impl->count->setText("32767"); // the largest its 16-bit field holds
    EXPECT_EQ(card.count(), 32767);
    page.impl->count->setText("99999999999"); // beyond the field: refused
    EXPECT_EQ(card.count(), 32767);
}

TEST(PageImplBase, NullTargetStopsEditsAndKeepsTheControls)
{
    Card card;
    card.enableNotification();
    card.setTitle("kept");
    TestPage page;
    page.impl->setTarget(&card);
    Counter targetChanges;
    targetChanges.c.attach(page, TestPage::cardId);
    // Clearing the target signals the page once more, leaves the shown text and stops later edits
    // from reaching the card.
    page.impl->setTarget(nullptr);
    EXPECT_EQ(targetChanges.count, 1);
    EXPECT_EQ(page.impl->title->text(), "kept");
    page.impl->title->setText("lost");
    EXPECT_EQ(card.title(), "kept");
}

// The object outlives the page, or the page outlives the object: neither
// order leaves anything observing what is gone.
TEST(PageImplBase, TeardownInEitherOrder)
{
    {
        auto card = std::make_unique<Card>();
        card->enableNotification();
        auto page = std::make_unique<TestPage>();
        page->impl->setTarget(card.get());
        // The page goes first: the card's later setter must not reach it.
        page.reset();
        card->setTitle("after the page");
    }
    {
        auto card = std::make_unique<Card>();
        card->enableNotification();
        auto page = std::make_unique<TestPage>();
        page->impl->setTarget(card.get());
        // The card goes first: the impl then reports no target, and an edit must not touch the
        // freed card.
        card.reset();
        EXPECT_EQ(page->impl->target(), nullptr);
        page->impl->title->setText("no object");
    }
}

} // namespace
