// Every page and window of the running program, as a person sees it: each
// text whole inside its control by the metrics of the font the control shows,
// and each value a field may come to hold (not only what may be typed); each
// control inside its parents, at its design's place (grown only by what its
// text needs, over no sibling and a blank clear of it; a text after a field
// that widened moved along), and regular type but where the window's design
// asks for bold. CTest runs this at several font resolutions and scale
// factors, and with another font standing in for Arial.
#include "FrameHarness.hpp"

#include <gui/ICanvas.hpp>
#include <gui/IEntryLimit.hpp>
#include <gui/ILooks.hpp>
#include <gui/INumberValidator.hpp>
#include <gui/ITextFit.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <text/IStringConv.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using frametest::FrameHarness;

// Where a control stands, for the messages: its names up to its window.
std::string path(const QWidget* w)
{
    std::string p;
    for (; w; w = w->parentWidget())
    {
        std::string name = w->objectName().toStdString();
        if (name.empty())
            name = w->metaObject()->className();
        p = p.empty() ? name : name + "/" + p;
        if (w->isWindow())
            break;
    }
    return p;
}

struct Walk
{
    std::set<const QWidget*> bold; // the controls whose design asks for bold
    std::vector<std::string> faults;
    int checked = 0;

    void fault(const QWidget* w, const std::string& what)
    {
        faults.push_back(path(w) + ": " + what);
    }

    // Every shown control of `root`, `root` included.
    void check(QWidget* root)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all)
            if (w->isVisible())
                checkOne(w);
    }

    void checkOne(QWidget* w)
    {
        checkPlace(w);
        // Inside every parent up to its window: nothing runs past an edge.
        for (QWidget* p = w->parentWidget(); p && !w->isWindow(); p = p->parentWidget())
        {
            const QRect mine(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(mine))
            {
                std::ostringstream s;
                s << "runs past " << path(p) << " (" << mine.right() << "," << mine.bottom()
                  << " beyond " << p->width() << "x" << p->height() << ")";
                fault(w, s.str());
                break;
            }
            if (p->isWindow())
                break;
        }

        const QRect room = ITextFit::room(w);
        if (!room.isValid())
            return;
        const QString text = ITextFit::text(w);
        ++checked;
        const QFont font = w->font();
        const QFontInfo used(font);
        const bool wantBold = bold.count(w) != 0;
        if (used.bold() != wantBold || (font.weight() >= QFont::DemiBold) != wantBold)
            fault(w, std::string(wantBold ? "not bold" : "bold") + " (weight " +
                         std::to_string(used.weight()) + ")");
        checkValues(w, room);
        if (text.isEmpty())
            return;
        const QFontMetrics fm(font);
        const auto* label = qobject_cast<const QLabel*>(w);
        const QSize need =
            label && label->wordWrap()
                ? fm.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, text).size()
                : QSize(fm.horizontalAdvance(text), fm.height());
        if (need.width() > room.width() || need.height() > room.height())
        {
            std::ostringstream s;
            s << "\"" << text.toStdString() << "\" needs " << need.width() << "x" << need.height()
              << ", has " << room.width() << "x" << room.height() << " ("
              << used.family().toStdString() << " " << used.pointSize() << ")";
            fault(w, s.str());
        }
    }

    // The values a field may come to show, whatever it shows now and
    // whatever may be typed into it: a spin button's bounds, an integer
    // field's bounds and the texts of wide digits its limit lets the user
    // type, and for a real number a park as a technician types it and the
    // program's texts of floats a card or the controller may hold: the
    // largest, and the widest of each form (nine digits with either sign of
    // a two-digit exponent, and a fixed form of thirteen digits).
    static std::vector<QString> valuesOf(const QLineEdit* field)
    {
        std::vector<QString> values;
        if (auto* spin = qobject_cast<QSpinBox*>(field->parentWidget()))
            for (const int v : {spin->minimum(), spin->maximum()})
                values.push_back(spin->prefix() + QString::number(v) + spin->suffix());
        const INumberValidator* rule = INumberValidator::of(field);
        if (!rule)
            return values;
        const INumberValidator::Number& number = rule->number();
        auto take = [&](const std::string& v)
        {
            if (INumberValidator::stateOf(v, number) == QValidator::Acceptable)
                values.push_back(QString::fromStdString(v));
        };
        if (number.kind == INumberValidator::Number::Kind::real)
        {
            for (const float f :
                 {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  -1.00000015e-10f, -1.00004866e+14f, -1.00000075e-36f, -0.000100371646f})
                take(IStringConv::fromReal(f));
            for (const char* park : {"-359.75", "359.75", "-888.88"})
                take(park);
            return values;
        }
        take(std::to_string(number.min));
        take(std::to_string(number.max));
        const int limit = IEntryLimit::limitOf(field);
        for (const char* digit : {"8", "D", "B"})
            for (const char* start : {"", "-", "0x"})
                for (std::size_t n = 1; n <= 11; ++n)
                    if (const std::string typed = start + std::string(n, *digit);
                        limit == 0 || typed.size() <= std::size_t(limit))
                        take(typed);
        return values;
    }

    void checkValues(QWidget* w, const QRect& room)
    {
        auto* field = qobject_cast<QLineEdit*>(w);
        if (!field)
            return;
        const QFontMetrics fm(field->font());
        for (const QString& v : valuesOf(field))
            if (fm.horizontalAdvance(v) > room.width())
            {
                std::ostringstream s;
                s << "\"" << v.toStdString() << "\" would need " << fm.horizontalAdvance(v)
                  << ", has " << room.width();
                fault(w, s.str());
                return;
            }
    }

    // What a control's design font needs of its room: a field its widest
    // value, any other control its text.
    static QSize designNeed(const QWidget* w)
    {
        const QFontMetrics fm(ITextFit::designFont(w));
        if (auto* field = qobject_cast<const QLineEdit*>(w))
        {
            QSize need(0, fm.height());
            for (const QString& v : valuesOf(field))
                need.setWidth(std::max(need.width(), fm.horizontalAdvance(v)));
            return need;
        }
        return fm.size(0, ITextFit::text(w));
    }

    // Whether `w`, a static text, stands right of its design on its row
    // because a field before it widened into its place.
    static bool movedAlong(const QWidget* w, const QRect& design)
    {
        const QRect g = w->geometry();
        if (!qobject_cast<const QLabel*>(w) || g.left() <= design.left())
            return false;
        for (QObject* o : w->parentWidget()->children())
        {
            auto* f = qobject_cast<QWidget*>(o);
            if (!f || !f->isVisible() ||
                !(qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f)))
                continue;
            const QRect fg = f->geometry();
            const QRect fd = ITextFit::designRect(f);
            if (fd.right() < design.left() && fg.right() > fd.right() && fg.right() < g.left() &&
                fg.right() + 1 + QFontMetrics(w->font()).horizontalAdvance(QLatin1Char(' ')) >=
                    design.left() &&
                fg.top() <= g.bottom() && fg.bottom() >= g.top())
                return true;
        }
        return false;
    }

    // A control that the text fit places (a child of a canvas, not of a
    // layout): over its design's rectangle, grown only where the design's
    // font needs more room, and over no sibling it did not overlap by design.
    void checkPlace(QWidget* w)
    {
        QWidget* parent = w->parentWidget();
        if (w->isWindow() || !qobject_cast<ICanvas*>(parent) ||
            (parent->layout() && parent->layout()->indexOf(w) >= 0))
            return;
        const QRect g = w->geometry();
        const QRect given = ITextFit::designRect(w);
        // A text after a field that widened stands where it moved along.
        const QRect design =
            movedAlong(w, given) ? given.translated(g.left() - given.left(), 0) : given;
        if (!g.contains(design))
        {
            fault(w, "moved from " + str(design) + " to " + str(g));
            return;
        }
        const QRect room = ITextFit::room(w);
        if (room.isValid() && g != design)
        {
            const QSize need = designNeed(w);
            const QSize designRoom = room.size() - (g.size() - design.size());
            const auto* label = qobject_cast<const QLabel*>(w);
            if ((g.width() > design.width() &&
                 g.width() - design.width() > need.width() - designRoom.width()) ||
                (!(label && label->wordWrap()) && g.height() > design.height() &&
                 g.height() - design.height() > need.height() - designRoom.height()))
                fault(w, "grown from " + str(design) + " to " + str(g) + " beyond its text");
        }
        for (QObject* o : parent->children())
        {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == w || other->isWindow() || !other->isVisible())
                continue;
            const QRect og = other->geometry();
            const QRect otherDesign = ITextFit::designRect(other);
            if (g.intersects(og) && !given.intersects(otherDesign) && !og.contains(g) &&
                !g.contains(og))
                fault(w, "runs over " + path(other));
            // Grown beside a sibling, it keeps a blank clear of it, where
            // its design did.
            const int blank =
                std::min(QFontMetrics(w->font()).horizontalAdvance(QLatin1Char(' ')),
                         QFontMetrics(other->font()).horizontalAdvance(QLatin1Char(' ')));
            const int apart = gapBetween(g, og);
            if (g != given && apart >= 0 && apart < std::min(blank, gapBetween(given, otherDesign)))
                fault(w, "runs into " + path(other) + " (" + std::to_string(apart) + " px apart)");
        }
    }

    // The pixels between two rectangles side by side (overlapping from top
    // to bottom); -1 for others.
    static int gapBetween(const QRect& a, const QRect& b)
    {
        if (a.bottom() < b.top() || b.bottom() < a.top())
            return -1;
        if (b.left() > a.right())
            return b.left() - a.right() - 1;
        if (a.left() > b.right())
            return a.left() - b.right() - 1;
        return -1;
    }

    static std::string str(const QRect& r)
    {
        std::ostringstream s;
        s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        return s.str();
    }

    // The antenna container: rows one line of its font high, every cell and
    // heading whole, regular type, and all twelve rows within reach.
    void checkContainer(PoAntNamesContainer& c)
    {
        QTableView* view = c.view();
        const QFontMetrics fm(view->font());
        if (QFontInfo(view->font()).bold())
            fault(view, "cells bold");
        if (c.rowHeight() != fm.height() + 2)
            fault(view, "rows " + std::to_string(c.rowHeight()) + " px for a line of " +
                            std::to_string(fm.height()));
        QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r)
        {
            if (view->rowHeight(r) != c.rowHeight())
                fault(view, "row " + std::to_string(r) + " is " +
                                std::to_string(view->rowHeight(r)) + " px");
            for (int col = 0; col < m->columnCount(); ++col)
                checkCell(view, m->index(r, col));
        }
        QHeaderView* header = view->horizontalHeader();
        for (int col = 0; col < m->columnCount(); ++col)
        {
            const QString text = m->headerData(col, Qt::Horizontal).toString();
            if (QFontMetrics(header->font()).horizontalAdvance(text) + c.cellMargins() >
                header->sectionSize(col))
                fault(header, "heading \"" + text.toStdString() + "\" wider than its column");
        }
        if (m->rowCount() > 0)
        {
            const QModelIndex last = m->index(m->rowCount() - 1, 0);
            view->scrollTo(last);
            if (!view->viewport()->rect().contains(view->visualRect(last)))
                fault(view, "last row out of reach");
            view->scrollToTop();
        }
    }

    // A cell as the view draws it: the option its delegate paints with, in
    // the rectangle the view gives the cell, laid out as the style lays out
    // the text of an item.
    void checkCell(QTableView* view, const QModelIndex& index)
    {
        struct View : QTableView
        {
            using QTableView::initViewItemOption;
        };
        struct Delegate : QStyledItemDelegate
        {
            using QStyledItemDelegate::initStyleOption;
        };
        auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index));
        if (!delegate)
        {
            fault(view, "cells without a styled delegate");
            return;
        }
        QStyleOptionViewItem o;
        (view->*&View::initViewItemOption)(&o);
        o.rect = view->visualRect(index);
        (delegate->*&Delegate::initStyleOption)(&o, index);
        QStyle* style = view->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, view)
                               .adjusted(margin, 0, -margin, 0);
        QTextLayout layout(o.text, o.font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(text.width());
        const qreal width = line.naturalTextWidth();
        layout.endLayout();
        if (width > text.width() || layout.lineCount() > 1 ||
            QFontMetrics(o.font).height() > text.height())
        {
            std::ostringstream s;
            s << "cell \"" << o.text.toStdString() << "\" needs " << width << " px, is drawn in "
              << text.width() << "x" << text.height();
            fault(view, s.str());
        }
    }

    // Every tab of `notebook` whole in its tab bar, with no scroll arrows.
    void checkTabs(QTabWidget* notebook)
    {
        struct Bar : QTabBar
        {
            using QTabBar::tabSizeHint;
        };
        QTabBar* bar = notebook->tabBar();
        for (int i = 0; i < bar->count(); ++i)
        {
            const QRect tab = bar->tabRect(i);
            if (!bar->rect().contains(tab) ||
                !notebook->rect().contains(
                    QRect(bar->mapTo(notebook, tab.topLeft()), tab.size())) ||
                tab.width() < (bar->*&Bar::tabSizeHint)(i).width())
                fault(bar, "tab \"" + bar->tabText(i).toStdString() + "\" at " + str(tab) +
                               " not whole in " + str(bar->geometry()));
        }
        for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
            if (arrow->isVisible())
                fault(bar, "scroll arrows shown");
    }

    std::string report() const
    {
        std::string all;
        for (const std::string& f : faults)
            all += "\n  " + f;
        return all;
    }
};

void show(QTabWidget* notebook, int index)
{
    notebook->setCurrentIndex(index);
    QCoreApplication::processEvents();
}

TEST(ReadableInFrame, EveryTextWholeAndInTheWeightItsDesignGives)
{
    // Further runs of this test set other resolutions and scale factors;
    // say which one ran.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen->logicalDotsPerInch();
    if (const QByteArray want = qgetenv("KT_TEST_DPI"); !want.isEmpty())
    {
        ASSERT_EQ(dpi, want.toDouble());
    }
    if (const QByteArray want = qgetenv("KT_TEST_SCALE"); !want.isEmpty())
    {
        ASSERT_EQ(screen->devicePixelRatio(), want.toDouble());
    }
    // And one without Liberation Sans, where another font stands in for Arial.
    const std::string arial = QFontInfo(ILooks::arial(9, QFont::Normal)).family().toStdString();
    if (const QByteArray absent = qgetenv("KT_TEST_WITHOUT_FONT"); !absent.isEmpty())
    {
        ASSERT_NE(arial, absent.toStdString());
    }
    SCOPED_TRACE("at " + std::to_string(int(dpi)) + " dpi, scale " +
                 std::to_string(screen->devicePixelRatio()) + ", Arial as " + arial);

    FrameHarness h(FrameHarness::portConfig("/nonexistent/tty"));
    KT840Base& frame = h.start();
    QTabWidget* notebook = h.impl().notebook();
    Walk walk;

    // The places the issue reports lost: the check box of page 1 where its
    // design puts it, "Port Count:" clear of its spin button.
    const struct
    {
        int page;
        const char* name;
        QRect rect;
    } spots[] = {{0, "CBPW840Present", {313, 245, 278, 26}},
                 {2, "STPortCount", {49, 230, 106, 24}},
                 {2, "SBPortCount", {161, 227, 45, 30}}};

    for (int page = 0; page < notebook->count(); ++page)
    {
        show(notebook, page);
        QWidget* window = notebook->widget(page);
        for (const auto& spot : spots)
            if (spot.page == page)
            {
                auto* c = window->findChild<QWidget*>(spot.name);
                ASSERT_NE(c, nullptr) << spot.name;
                EXPECT_TRUE(c->geometry().contains(spot.rect))
                    << spot.name << " at " << Walk::str(c->geometry());
            }
        walk.checkTabs(notebook);
        // The notebooks inside the pages: every tab of each.
        const QList<QTabWidget*> inner = window->findChildren<QTabWidget*>();
        if (inner.empty())
            walk.check(window);
        for (QTabWidget* nb : inner)
            for (int tab = 0; tab < nb->count(); ++tab)
            {
                show(nb, tab);
                walk.checkTabs(nb);
                walk.check(window);
            }
    }

    // A card whose parks are the widest texts of two forms: each shown whole.
    h.model().setCalRot1Park(-1.00004866e+14f);
    h.model().setCalRot2Park(-0.000100371646f);
    show(notebook, 4);
    QTabWidget* axes = notebook->widget(4)->findChild<QTabWidget*>();
    ASSERT_NE(axes, nullptr);
    for (const auto& [tab, park] :
         {std::pair(0, "-1.00004866e+14"), std::pair(1, "-0.000100371646")})
    {
        show(axes, tab);
        auto* field = axes->widget(tab)->findChild<QLineEdit*>("EFPosPark");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), park);
        walk.check(field);
    }

    // Port 1 with all twelve antennas: every row within reach; then the
    // mask editor of the first one.
    show(notebook, 3);
    NbpAntNb& names = h.impl().page<NbpAntNb>();
    show(names.impl().notebook(), 0);
    PoAntNames& port1 = *names.impl().port(1);
    port1.setNSBAntCountValue(12);
    QCoreApplication::processEvents();
    PoAntNamesContainer& container = *port1.impl().container();
    EXPECT_EQ(container.rowCount(), 12);
    walk.check(notebook->widget(3)); // the count of two digits too
    walk.checkContainer(container);
    container.selectRow(0);
    port1.impl().lowByteButton()->click();
    FwBitSelector* masks = port1.impl().maskWindow(1);
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->client()->height(), 139);
    walk.check(masks);
    masks->impl().cancelButton()->click();

    // The two message windows with the texts the program puts in them.
    FwWait wait(frametest::W + 20, nullptr, &frame, FwWait::defaultFramingSpec(),
                FwWait::defaultStyle(), FwWait::defaultTitle());
    wait.setSTWaitText("Receive chipcard data from KT840");
    wait.setSTProgressText("Block FAILED Nr:16");
    wait.show();
    for (QLabel* text : wait.findChildren<QLabel*>())
        walk.bold.insert(text);
    walk.check(&wait);
    wait.close();

    h.key(Qt::Key_E, Qt::ControlModifier); // the port cannot be opened
    FwInfo* info = h.impl().infoWindow();
    ASSERT_NE(info, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(info->isVisible(), 10000);
    EXPECT_EQ(info->getSTWaitText(), "Eject FAILED can't open /nonexistent/tty");
    for (QLabel* text : info->findChildren<QLabel*>())
        walk.bold.insert(text);
    walk.check(info);

    EXPECT_GT(walk.checked, 200);
    EXPECT_TRUE(walk.faults.empty()) << walk.faults.size() << " faults:" << walk.report();
}

} // namespace
