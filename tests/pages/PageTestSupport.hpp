#pragma once

// Helpers of the page tests: a host window, controls found by name, and a
// recorder of the events a notifier signals.

#include "fixtures/EventLog.hpp"

#include <gui/ITextFit.hpp>
#include <gui/IWindow.hpp>
#include <gui/Latin1.hpp>
#include <model/KT840TypeLogic.hpp>
#include <parts/INotificationObserver.hpp>
#include <parts/IStandardNotifier.hpp>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace pagetest
{

using ::EventLog;

template <class T = QWidget> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The text a control shows, as bytes.
inline std::string textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return Latin1::fromQt(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return Latin1::fromQt(e->text());
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return std::to_string(s->value());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return Latin1::fromQt(b->text());
    return {};
}

// A control's own enabled state (not its parent's).
inline bool ownEnabled(const QWidget* w)
{
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

// One row of a page's layout.
struct ControlRow
{
    const char* name;
    unsigned long k;
    QRect rect;
    const char* text; // null when not checked
    int points;       // font size in points, 0 when not checked
};

// A page of class Page with the identifier W in a shown window, and a card
// model with its notification on.
template <class Page, unsigned long W> struct PageFixture : ::testing::Test
{
    QWidget top;
    KT840TypeLogic model;
    Page* page = new Page(W, &top, &top, Page::defaultFramingSpec());
    EventLog modelEvents{model};

    PageFixture()
    {
        top.resize(900, 500);
        top.show();
        model.enableNotification();
    }
};

// Each row's control: a direct child of `page` (a page or a part placed on
// one) with its identifier, place, text and font; and every control that
// `page` makes (a direct child with an identifier W + k) has its row, but
// those whose k the test checks `elsewhere`.
template <std::size_t N>
void expectLayout(QWidget* page, unsigned long w, const ControlRow (&rows)[N],
                  std::initializer_list<unsigned long> elsewhere = {})
{
    for (const ControlRow& r : rows)
    {
        QWidget* c = child(page, r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(IWindow::id(c), w + r.k) << r.name;
        // The design's rectangle, grown only where the font needs more room
        // for the text, and then by just that much.
        const QRect g = c->geometry();
        EXPECT_TRUE(g.contains(r.rect)) << r.name;
        if (g.width() > r.rect.width())
        {
            EXPECT_EQ(ITextFit::room(c).width(),
                      QFontMetrics(c->font()).horizontalAdvance(ITextFit::text(c)))
                << r.name;
        }
        if (g.height() > r.rect.height())
        {
            EXPECT_EQ(ITextFit::room(c).height(), QFontMetrics(c->font()).height()) << r.name;
        }
        if (r.text)
        {
            EXPECT_EQ(textOf(c), r.text) << r.name;
        }
        if (r.points)
        {
            EXPECT_EQ(c->font().family(), "Arial") << r.name;
            EXPECT_EQ(c->font().pointSize(), r.points) << r.name;
        }
    }
    for (const QWidget* c : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        const unsigned long id = IWindow::id(c);
        if (id <= w)
            continue;
        const auto listed = [k = id - w](const ControlRow& r) { return r.k == k; };
        EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows), listed) ||
                    std::find(elsewhere.begin(), elsewhere.end(), id - w) != elsewhere.end())
            << c->objectName().toStdString() << " (W + " << id - w << ") has no row";
    }
}

} // namespace pagetest
