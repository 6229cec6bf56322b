/*
 * Tests IControlNotifier, the adapter that IControlNotifier::of hands out for a widget and that
 * turns the widget's Qt signals into notification events. Observers attach to it through an
 * IVBConnection for one event id. The adapter sends nothing until enableNotification is called.
 * Recorder bundles that sequence of looking up the adapter, enabling it and attaching, and keeps
 * each payload as a string so that the tests can compare event sequences.
 */
#include <gui/IControlNotifier.hpp>
#include <gui/Latin1.hpp>

#include <parts/IVBConnection.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace
{

// Records the events of one id with their payloads rendered as text.
struct Recorder
{
    std::vector<std::string> seen;
    IVBConnection connection{[this](const INotificationEvent& e)
                             {
                                 // The payload types are tried in this order: string, bool, then
                                 // int. An event without one of these payloads, such as a button
                                 // click, is recorded as "-".
                                 if (auto* s = e.eventDataAs<std::string>())
                                     seen.push_back(*s);
                                 else if (auto* b = e.eventDataAs<bool>())
                                     seen.push_back(*b ? "true" : "false");
                                 else if (auto* i = e.eventDataAs<int>())
                                     seen.push_back(std::to_string(*i));
                                 else
                                     seen.push_back("-");
                             }};
    // Notification is enabled before the connection attaches, so every change made after
    // construction is recorded.
    Recorder(QWidget* w, INotificationId id)
    {
        auto& n = IControlNotifier::of(w);
        n.enableNotification();
        connection.attach(n, id);
    }
};

TEST(IControlNotifier, OneAdapterPerControlAndSilentUntilEnabled)
{
    QLineEdit edit;
    IControlNotifier& a = IControlNotifier::of(&edit);
    // A second lookup for the same widget must yield the same adapter, not a new one.
    EXPECT_EQ(&a, &IControlNotifier::of(&edit));
    int count = 0;
    IVBConnection c([&] { ++count; });
    c.attach(a, IControlNotifier::textId);
    // The observer is already attached, but the adapter is not enabled yet, so this change must
    // leave count at 0.
    edit.setText("x");
    EXPECT_EQ(count, 0);
    a.enableNotification();
    edit.setText("y");
    EXPECT_EQ(count, 1);
}

TEST(IControlNotifier, SignalsOfTheControlsBecomeEvents)
{
    QWidget top;
    auto* edit = new QLineEdit(&top);
    auto* box = new QCheckBox(&top);
    auto* spin = new QSpinBox(&top);
    auto* button = new QPushButton("OK", &top);
    auto* label = new QLabel("-", &top);
    top.show();

    Recorder text(edit, IControlNotifier::textId);
    Recorder selected(box, IControlNotifier::selectedId);
    Recorder value(spin, IControlNotifier::valueId);
    Recorder clicked(button, IControlNotifier::clickedId);
    Recorder labelText(label, IControlNotifier::textId);

    // Each typed key is its own change, so this produces the events "a" and then "ab".
    QTest::keyClicks(edit, "ab");
    edit->setText(Latin1::toQt("\xe9t\xe9")); // program change, Latin-1 bytes
    box->setChecked(true);
    // The click unchecks the box that setChecked just checked, giving "false" after "true".
    QTest::mouseClick(box, Qt::LeftButton);
    spin->setValue(7);
    QTest::mouseClick(button, Qt::LeftButton);
    // Setting the text through the adapter changes the label itself and signals textId.
    IControlNotifier::of(label).setText("Block OK Nr:1");
    IControlNotifier::of(label).setText("Block OK Nr:1"); // same text: no event

    EXPECT_EQ(text.seen, (std::vector<std::string>{"a", "ab", std::string("\xe9t\xe9")}));
    EXPECT_EQ(selected.seen, (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(value.seen, (std::vector<std::string>{"7"}));
    EXPECT_EQ(clicked.seen, (std::vector<std::string>{"-"}));
    EXPECT_EQ(labelText.seen, (std::vector<std::string>{"Block OK Nr:1"}));
    EXPECT_EQ(label->text(), "Block OK Nr:1");
}

TEST(IControlNotifier, EnabledEventFollowsTheControlsOwnStateOnly)
{
    QWidget parent;
    auto* edit = new QLineEdit(&parent);
    Recorder enabled(edit, IControlNotifier::enabledId);
    IControlNotifier& n = IControlNotifier::of(edit);

    // Disabling the parent alters the edit's effective state, but no event may follow.
    parent.setEnabled(false); // the parent's state is not the control's
    parent.setEnabled(true);
    EXPECT_TRUE(enabled.seen.empty());

    edit->setEnabled(false); // direct Qt call
    // Repeating the same state must not signal a second time.
    edit->setEnabled(false);
    EXPECT_EQ(enabled.seen, (std::vector<std::string>{"false"}));
    EXPECT_FALSE(n.isEnabled());

    // Under a disabled parent Qt sends no change event; the adapter's setter still signals.
    parent.setEnabled(false);
    // Each adapter setter call here signals its new state, even though the widget stays disabled
    // through its parent.
    n.setEnabled(true);
    n.setEnabled(false);
    EXPECT_EQ(enabled.seen, (std::vector<std::string>{"false", "true", "false"}));
}

TEST(IControlNotifier, DiesWithItsControlAndDetachesItsObservers)
{
    auto* edit = new QLineEdit;
    IVBConnection c([] {});
    c.attach(IControlNotifier::of(edit), IControlNotifier::textId);
    ASSERT_TRUE(c.isAttached());
    // Deleting the widget takes its adapter with it, which detaches the connection.
    delete edit;
    EXPECT_FALSE(c.isAttached());
}

} // namespace
