#include <gui/ITextFit.hpp>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace
{

QRect buttonRoom(const QAbstractButton* b, QStyle::SubElement element)
{
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    o.iconSize = b->iconSize();
    return b->style()->subElementRect(element, &o, b);
}

// Where a grown control goes along one axis: `start` and `length` of its
// rectangle, grown by `more` towards `grow` (-1 before, 0 both sides, 1
// after), kept within [0, limit] where it fits.
int placed(int start, int length, int more, int grow, int limit)
{
    int at = grow < 0 ? start - more : grow == 0 ? start - more / 2 : start;
    at = std::min(at, limit - (length + more));
    return std::max(at, 0);
}

} // namespace

QRect ITextFit::room(const QWidget* control)
{
    if (auto* l = qobject_cast<const QLabel*>(control))
    {
        const int m = l->margin();
        return l->contentsRect().adjusted(m, m, -m, -m);
    }
    if (auto* c = qobject_cast<const QCheckBox*>(control))
        return buttonRoom(c, QStyle::SE_CheckBoxContents);
    if (auto* r = qobject_cast<const QRadioButton*>(control))
        return buttonRoom(r, QStyle::SE_RadioButtonContents);
    if (auto* b = qobject_cast<const QPushButton*>(control))
        return buttonRoom(b, QStyle::SE_PushButtonContents);
    if (auto* e = qobject_cast<const QLineEdit*>(control))
    {
        QStyle* style = e->style();
        QStyleOptionFrame o;
        o.initFrom(e);
        o.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
        // The field keeps two pixels free on either side of its line.
        return style->subElementRect(QStyle::SE_LineEditContents, &o, e)
            .marginsRemoved(e->textMargins())
            .adjusted(2, 0, -2, 0);
    }
    return {};
}

QString ITextFit::text(const QWidget* control)
{
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->displayText();
    return {};
}

QSize ITextFit::shortfall(const QWidget* control)
{
    const QRect r = room(control);
    const QString t = text(control);
    if (!r.isValid() || t.isEmpty())
        return {0, 0};
    const QFontMetrics fm(control->font());
    QSize need(fm.horizontalAdvance(t), fm.height());
    if (auto* l = qobject_cast<const QLabel*>(control); l && l->wordWrap())
        need = fm.boundingRect(r, int(l->alignment()) | Qt::TextWordWrap, t).size();
    return {std::max(need.width() - r.width(), 0), std::max(need.height() - r.height(), 0)};
}

void ITextFit::fit(QWidget* control)
{
    if (!control || qobject_cast<QLineEdit*>(control))
        return;
    const QSize more = shortfall(control);
    if (more.isNull())
        return;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* l = qobject_cast<QLabel*>(control))
        align = l->alignment();
    else if (qobject_cast<QPushButton*>(control))
        align = Qt::AlignCenter;
    const int across = align & Qt::AlignRight ? -1 : align & Qt::AlignHCenter ? 0 : 1;
    const int down = align & Qt::AlignBottom ? -1 : align & Qt::AlignTop ? 1 : 0;
    const QRect g = control->geometry();
    const QSize limit = control->parentWidget() ? control->parentWidget()->size() : QSize();
    const int x = placed(g.x(), g.width(), more.width(), across,
                         limit.isValid() ? limit.width() : g.right() + more.width() + 1);
    const int y = placed(g.y(), g.height(), more.height(), down,
                         limit.isValid() ? limit.height() : g.bottom() + more.height() + 1);
    control->setGeometry(x, y, g.width() + more.width(), g.height() + more.height());
}
