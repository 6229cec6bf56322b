// Every page and window of the running program, as a person sees it: each
// text whole inside its control by the metrics of the font the control shows,
// each control inside its parents, and regular type but where the window's
// design asks for bold. CTest runs this at two font resolutions.
#include "FrameHarness.hpp"

#include <gui/ITextFit.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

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
            {
                const QString text = m->index(r, col).data().toString();
                // The cell keeps three pixels free on either side of its text.
                if (fm.horizontalAdvance(text) + 6 > view->columnWidth(col))
                    fault(view, "cell \"" + text.toStdString() + "\" wider than its column");
            }
        }
        QHeaderView* header = view->horizontalHeader();
        for (int col = 0; col < m->columnCount(); ++col)
        {
            const QString text = m->headerData(col, Qt::Horizontal).toString();
            if (QFontMetrics(header->font()).horizontalAdvance(text) + 6 > header->sectionSize(col))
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
    // A second run of this test sets another resolution; say which one ran.
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    if (const QByteArray want = qgetenv("KT_TEST_DPI"); !want.isEmpty())
    {
        ASSERT_EQ(dpi, want.toDouble());
    }
    SCOPED_TRACE("at " + std::to_string(int(dpi)) + " dpi");

    FrameHarness h(FrameHarness::portConfig("/nonexistent/tty"));
    KT840Base& frame = h.start();
    QTabWidget* notebook = h.impl().notebook();
    Walk walk;

    for (int page = 0; page < notebook->count(); ++page)
    {
        show(notebook, page);
        QWidget* window = notebook->widget(page);
        // The notebooks inside the pages: every tab of each.
        const QList<QTabWidget*> inner = window->findChildren<QTabWidget*>();
        if (inner.empty())
            walk.check(window);
        for (QTabWidget* nb : inner)
            for (int tab = 0; tab < nb->count(); ++tab)
            {
                show(nb, tab);
                walk.check(window);
            }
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
