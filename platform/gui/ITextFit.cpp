#include <gui/ITextFit.hpp>

#include <gui/IEntryLimit.hpp>
#include <gui/INumberValidator.hpp>
#include <text/IStringConv.hpp>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <vector>

namespace
{

// What a fit keeps on the control: the design it was given and what the
// fit made of it, to tell a later change by the program from its own.
constexpr const char* kGivenRect = "_kt_fit_given_rect";
constexpr const char* kMadeRect = "_kt_fit_made_rect";
constexpr const char* kGivenFont = "_kt_fit_given_font";
constexpr const char* kMadeFont = "_kt_fit_made_font";
constexpr const char* kLayoutKey = "_kt_fit_layout";
constexpr const char* kTabsKept = "_kt_fit_tabs_kept";
constexpr const char* kGivenMinWidth = "_kt_fit_given_min_width";

// The smallest font a fit shrinks to, in pixels (6 points at 96 dpi): the
// same at every font resolution.
constexpr int kSmallestPixels = 8;

QRect buttonRoom(const QAbstractButton* b, QStyle::SubElement element, const QSize& size)
{
    QStyleOptionButton o;
    o.initFrom(b);
    o.rect = QRect(QPoint(), size);
    o.text = b->text();
    o.iconSize = b->iconSize();
    return b->style()->subElementRect(element, &o, b);
}

QRect lineRoom(const QLineEdit* e, const QSize& size)
{
    QStyle* style = e->style();
    QStyleOptionFrame o;
    o.initFrom(e);
    o.rect = QRect(QPoint(), size);
    o.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
    // The field keeps two pixels free on either side of its line.
    return style->subElementRect(QStyle::SE_LineEditContents, &o, e)
        .marginsRemoved(e->textMargins())
        .adjusted(2, 0, -2, 0);
}

// The room of `control` were it `size` large.
QRect roomAt(const QWidget* control, const QSize& size)
{
    if (auto* l = qobject_cast<const QLabel*>(control))
    {
        const int m = l->margin();
        return QRect(QPoint(), size).marginsRemoved(l->contentsMargins()).adjusted(m, m, -m, -m);
    }
    if (auto* c = qobject_cast<const QCheckBox*>(control))
        return buttonRoom(c, QStyle::SE_CheckBoxContents, size);
    if (auto* r = qobject_cast<const QRadioButton*>(control))
        return buttonRoom(r, QStyle::SE_RadioButtonContents, size);
    if (auto* b = qobject_cast<const QPushButton*>(control))
        return buttonRoom(b, QStyle::SE_PushButtonContents, size);
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return lineRoom(e, size);
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(control))
    {
        auto* e = s->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (!e)
            return {};
        QStyleOptionSpinBox o;
        o.initFrom(s);
        o.rect = QRect(QPoint(), size);
        o.frame = s->hasFrame();
        o.buttonSymbols = s->buttonSymbols();
        o.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                        QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const QRect field =
            s->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxEditField, s);
        return lineRoom(e, field.size()).translated(field.topLeft());
    }
    return {};
}

// A text of one or more lines, without wrapping.
QSize lineSize(const QFontMetrics& fm, const QString& t)
{
    if (!t.contains(QLatin1Char('\n')))
        return {fm.horizontalAdvance(t), fm.height()};
    return fm.size(0, t);
}

bool isField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QAbstractSpinBox*>(control);
}

// Whether the fit knows where `control` draws its text: also when its room
// is too small to be a rectangle (a spin button's field under large type).
bool hasRoom(const QWidget* control)
{
    if (qobject_cast<const QAbstractSpinBox*>(control))
        return control->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    return qobject_cast<const QLabel*>(control) || qobject_cast<const QCheckBox*>(control) ||
           qobject_cast<const QRadioButton*>(control) ||
           qobject_cast<const QPushButton*>(control) || qobject_cast<const QLineEdit*>(control);
}

// The widest of `chars` in `fm`.
QChar widestOf(const QFontMetrics& fm, QLatin1StringView chars)
{
    QChar widest = QLatin1Char('0');
    for (const QChar c : chars)
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(widest))
            widest = c;
    return widest;
}

// Floats whose texts, as the program writes them (the shortest that reads
// back, IStringConv::fromReal), have the widest forms: nine digits before
// an exponent of two digits of either sign, and the longest fixed form,
// thirteen digits with three zeros after the point (the fixed form is
// written where it is no longer than the other); each negative.
constexpr float kWidestFloats[] = {-1.00000026e+14f, -1.00000075e-36f, -0.000100000005f};

// The widest texts a number field can hold, whatever the program writes
// into it or the user may type: the bounds of a decimal field; the largest
// number of a hex field, and "0x" before it as far as the field's limit
// lets it be typed; for a real number the program's texts of the floats of
// the widest forms. Each digit is the widest of the font. Empty for a field
// without a rule.
QStringList widestTexts(const QLineEdit* e, const QFontMetrics& fm)
{
    const INumberValidator* rule = INumberValidator::of(e);
    if (!rule)
        return {};
    const INumberValidator::Number& n = rule->number();
    using Kind = INumberValidator::Number::Kind;
    const bool hex = n.kind == Kind::hex;
    const QLatin1StringView digits(hex ? "0123456789ABCDEFabcdef" : "0123456789");
    const QChar digit = widestOf(fm, digits);
    QStringList texts;
    if (n.kind == Kind::decimal)
        texts = {QString::number(n.min), QString::number(n.max)};
    else if (hex)
    {
        QString typed = QStringLiteral("0x") + QString::number(n.max, 16);
        if (const int limit = IEntryLimit::limitOf(e); limit > 0)
            typed.truncate(limit);
        texts = {QString::number(n.max, 16), typed};
    }
    else
        for (const float f : kWidestFloats)
            texts.push_back(QString::fromStdString(IStringConv::fromReal(f)));
    for (QString& t : texts)
    {
        // Past a "0x", every digit is the widest; a real's "e" is none.
        for (qsizetype i = t.startsWith(QLatin1String("0x")) ? 2 : 0; i < t.size(); ++i)
            if (digits.contains(t[i]))
                t[i] = digit;
    }
    return texts;
}

int widestNumber(const QLineEdit* e, const QFontMetrics& fm)
{
    int widest = 0;
    for (const QString& t : widestTexts(e, fm))
        widest = std::max(widest, fm.horizontalAdvance(t));
    return widest;
}

// The widest text a field shows: a spin button its bounds' and what it now
// shows, an entry field the widest of its numbers.
int widestValue(const QWidget* control, const QFontMetrics& fm)
{
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return widestNumber(e, fm);
    auto* s = qobject_cast<const QSpinBox*>(control);
    if (!s)
        return 0;
    int widest = 0;
    for (const int v : {s->minimum(), s->maximum()})
        widest =
            std::max(widest, fm.horizontalAdvance(s->prefix() + QString::number(v) + s->suffix()));
    return std::max(widest, fm.horizontalAdvance(s->text()));
}

// What the text of `control` needs in `font` within a room `width` wide. A
// field needs a line's height whatever it holds, and the width of its widest
// value; a field without a number rule (one of text) is measured only for
// its height, so it keeps its width and its font shrinks only for a line
// too tall.
QSize need(const QWidget* control, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    if (isField(control))
        return {widestValue(control, fm), fm.height()};
    const QString t = ITextFit::text(control);
    if (t.isEmpty())
        return {0, 0};
    if (auto* l = qobject_cast<const QLabel*>(control); l && l->wordWrap())
        return fm
            .boundingRect(QRect(0, 0, width, INT_MAX / 2), int(l->alignment()) | Qt::TextWordWrap,
                          t)
            .size();
    return lineSize(fm, t);
}

} // namespace

// The free room around a control: how far it may reach, and the siblings it
// must not run over.
struct ITextFit::Space
{
    QRect bounds;
    std::vector<QRect> others;

    // How many pixels are free before and after [lo, hi] along one axis,
    // counting the siblings that overlap [across0, across1] on the other and
    // keeping `gap` pixels clear of each.
    std::pair<int, int> free(bool horizontal, int lo, int hi, int across0, int across1,
                             int gap) const
    {
        int before = horizontal ? bounds.left() : bounds.top();
        int after = horizontal ? bounds.right() : bounds.bottom();
        for (const QRect& o : others)
        {
            const int o0 = horizontal ? o.left() : o.top();
            const int o1 = horizontal ? o.right() : o.bottom();
            const int a0 = horizontal ? o.top() : o.left();
            const int a1 = horizontal ? o.bottom() : o.right();
            if (a1 < across0 || a0 > across1)
                continue;
            if (o1 < lo)
                before = std::max(before, o1 + 1 + gap);
            else if (o0 > hi)
                after = std::min(after, o0 - 1 - gap);
        }
        return {std::max(lo - before, 0), std::max(after - hi, 0)};
    }
};

namespace
{

using Space = ITextFit::Space;

using Placed = std::vector<std::pair<const QWidget*, QRect>>;

// What a control that grows keeps clear of a sibling beside it: a blank of
// its font, so that two texts do not run into one another.
int gapIn(const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
}

// Where `w` stands for its siblings: where this pass placed it, else its design.
QRect placeOf(const QWidget* w, const Placed& placed)
{
    for (const auto& [c, r] : placed)
        if (c == w)
            return r;
    return ITextFit::designRect(w);
}

// Whether `other`, lying wholly after `design` on its row, moves along when
// a field there widens into it: a static text not placed yet (a unit).
bool movesAlong(const QWidget* other, const QRect& otherDesign, const QRect& design,
                const Placed& placed)
{
    return qobject_cast<const QLabel*>(other) && otherDesign.left() > design.right() &&
           otherDesign.top() <= design.bottom() && otherDesign.bottom() >= design.top() &&
           std::none_of(placed.begin(), placed.end(),
                        [other](const auto& p) { return p.first == other; });
}

// The free room of a control at `design`. A field counts a static text that
// moves along as standing as far after it as that text's own room lets it.
Space spaceAround(const QWidget* control, const QRect& design, const Placed& placed)
{
    Space s;
    s.bounds = QRect(INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2);
    const QWidget* parent = control->parentWidget();
    if (!parent)
        return s;
    // A parent not laid out yet (of no size) bounds nothing.
    const QRect inside = parent->rect();
    if (!inside.isEmpty())
        s.bounds = inside;
    const bool field = isField(control);
    for (QObject* o : parent->children())
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == control || w->isWindow() || w->isHidden())
            continue;
        const QRect g = ITextFit::designRect(w);
        if (g.contains(design))
            s.bounds &= g.adjusted(2, 2, -2, -2); // the frame it lies in
        else if (field && movesAlong(w, g, design, placed))
        {
            const Space its = spaceAround(w, g, placed);
            s.others.push_back(g.translated(
                its.free(true, g.left(), g.right(), g.top(), g.bottom(), 0).second, 0));
        }
        else if (!g.intersects(design))
            s.others.push_back(placeOf(w, placed));
    }
    return s;
}

// Where a control that moves along stands: after each field placed before
// it on its row that now reaches into its design, a blank clear of it.
QRect movedAlong(const QWidget* control, const QRect& design, const Placed& placed)
{
    int shift = 0;
    if (!qobject_cast<const QLabel*>(control))
        return design;
    for (const auto& [c, r] : placed)
    {
        const QRect given = ITextFit::designRect(c);
        if (!isField(c) || r.right() <= given.right() || given.right() >= design.left() ||
            r.top() > design.bottom() || r.bottom() < design.top())
            continue;
        const int blank = std::min(gapIn(c->font()), design.left() - given.right() - 1);
        shift = std::max(shift, r.right() + 1 + blank - design.left());
    }
    return design.translated(shift, 0);
}

// Grows `rect` across (or down) by `more` pixels into the free room of
// `space` beside it, first towards `grow` (-1 before, 0 both ways, 1 after),
// `gap` pixels clear of each sibling. Whether all of `more` found room.
bool growInto(QRect& rect, bool across, int more, int grow, const Space& space, int gap)
{
    more = std::max(more, 0);
    const auto [lo, hi] =
        across ? std::pair(rect.left(), rect.right()) : std::pair(rect.top(), rect.bottom());
    const auto [side0, side1] =
        across ? std::pair(rect.top(), rect.bottom()) : std::pair(rect.left(), rect.right());
    const auto [before, after] = space.free(across, lo, hi, side0, side1, gap);
    int b = 0;
    int a = 0;
    if (grow < 0)
    {
        b = std::min(more, before);
        a = std::min(more - b, after);
    }
    else if (grow > 0)
    {
        a = std::min(more, after);
        b = std::min(more - a, before);
    }
    else
    {
        b = std::min(more / 2, before);
        a = std::min(more - b, after);
        b += std::min(more - b - a, before - b);
    }
    if (across)
        rect.adjust(-b, 0, a, 0);
    else
        rect.adjust(0, -b, 0, a);
    return a + b == more;
}

// The alignment of the text of `control`, away from which it grows first:
// a spin button, a check box or a radio button grows after its text.
Qt::Alignment alignmentOf(const QWidget* control)
{
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->alignment();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->alignment();
    if (qobject_cast<const QPushButton*>(control))
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

struct Plan
{
    QRect rect;
    bool whole = true;
};

// Where `control` stands in `font`, grown from `design` by what its text
// needs, and whether the text is whole there. It grows across, away from
// its text's alignment; a field needs a line's height and grows no further,
// any other text then grows down by what it needs in its new width.
Plan plan(const QWidget* control, const QRect& design, const QFont& font, const Space& space)
{
    const QRect room0 = roomAt(control, design.size());
    const QSize margins = design.size() - room0.size();
    const Qt::Alignment align = alignmentOf(control);
    const int across = align & Qt::AlignRight ? -1 : align & Qt::AlignHCenter ? 0 : 1;
    const QSize wide = need(control, font, room0.width());
    Plan p{design, true};
    p.whole = growInto(p.rect, true, wide.width() - room0.width(), across, space, gapIn(font));
    if (isField(control))
        return {p.rect, p.whole && wide.height() <= room0.height()};
    const int down = align & Qt::AlignBottom ? -1 : align & Qt::AlignTop ? 1 : 0;
    const int tall = need(control, font, p.rect.width() - margins.width()).height();
    p.whole = growInto(p.rect, false, tall - room0.height(), down, space, 0) && p.whole;
    return p;
}

QFont smaller(const QFont& font)
{
    QFont f = font;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    else
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

bool smallest(const QFont& font)
{
    return QFontInfo(font).pixelSize() <= kSmallestPixels;
}

// The first font from `given` down for which `fits` holds, else the
// smallest; `fits` is tried last on the font returned.
template <class Fits> QFont shrunk(const QFont& given, Fits fits)
{
    QFont font = given;
    while (!fits(font) && !smallest(font))
        font = smaller(font);
    return font;
}

// Shrinks from `given` until `fits` holds (it sets each font it tries on `w`)
// or the font is the smallest; `w` keeps both fonts and the key of this fit.
template <class Fits>
void shrinkUntil(QWidget* w, const QFont& given, const QString& key, Fits fits)
{
    shrunk(given, fits);
    w->setProperty(kGivenFont, QVariant::fromValue(given));
    w->setProperty(kMadeFont, QVariant::fromValue(w->font()));
    w->setProperty(kLayoutKey, key);
}

} // namespace

QRect ITextFit::room(const QWidget* control)
{
    if (qobject_cast<const QAbstractSpinBox*>(control))
        return {}; // its field is an entry field of its own
    return roomAt(control, control->size());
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
    QSize n = lineSize(fm, t);
    if (auto* l = qobject_cast<const QLabel*>(control); l && l->wordWrap())
        n = fm.boundingRect(r, int(l->alignment()) | Qt::TextWordWrap, t).size();
    return {std::max(n.width() - r.width(), 0), std::max(n.height() - r.height(), 0)};
}

QRect ITextFit::designRect(const QWidget* control)
{
    const QVariant made = control->property(kMadeRect);
    if (made.isValid() && made.toRect() == control->geometry())
        return control->property(kGivenRect).toRect();
    return control->geometry();
}

QFont ITextFit::designFont(const QWidget* control)
{
    const QVariant made = control->property(kMadeFont);
    if (made.isValid() && made.value<QFont>() == control->font())
        return control->property(kGivenFont).value<QFont>();
    return control->font();
}

void ITextFit::fit(QWidget* control)
{
    fit(QList<QWidget*>{control});
}

void ITextFit::fit(const QList<QWidget*>& controls)
{
    // The fields first: a value is the card's and must be whole, and the
    // texts after a field that widens move along.
    QList<QWidget*> order;
    for (bool fields : {true, false})
        for (QWidget* c : controls)
            if (c && !c->isWindow() && hasRoom(c) && isField(c) == fields)
                order.push_back(c);
    Placed placed;
    for (QWidget* c : order)
    {
        const QRect design = designRect(c);
        const QRect at = movedAlong(c, design, placed);
        placed.emplace_back(c, fitOne(c, design, at, spaceAround(c, at, placed)));
    }
}

void ITextFit::fitInPlace(QWidget* control)
{
    if (!control || control->isWindow() || !hasRoom(control))
        return;
    Space none;
    none.bounds = control->geometry();
    fitOne(control, control->geometry(), control->geometry(), none);
}

namespace
{

// The number fields that `cells` places.
std::vector<QLineEdit*> numberFields(const QLayout* cells)
{
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < cells->count(); ++i)
        if (auto* e = qobject_cast<QLineEdit*>(cells->itemAt(i)->widget());
            e && INumberValidator::of(e))
            fields.push_back(e);
    return fields;
}

// Keeps each number field that `cells` places at least as wide as its
// widest value needs in the font it now shows.
void holdNumbers(const QLayout* cells)
{
    for (QLineEdit* e : numberFields(cells))
    {
        const int widest = widestNumber(e, QFontMetrics(e->font()));
        if (!e->property(kGivenMinWidth).isValid())
            e->setProperty(kGivenMinWidth, e->minimumWidth());
        const QSize size = e->sizeHint();
        const int margins = size.width() - lineRoom(e, size).width();
        e->setMinimumWidth(std::max(e->property(kGivenMinWidth).toInt(), widest + margins));
    }
}

} // namespace

void ITextFit::fitLayout(QWidget* canvas)
{
    QLayout* cells = canvas ? canvas->layout() : nullptr;
    if (!cells)
        return;
    const QFont given = designFont(canvas);
    // Worked out once for each design font, size and number of rules: trying
    // sizes changes the font, which asks for another fit, and so does a rule
    // installed after a fit (INumberValidator::install asks for it).
    const QString key = given.toString() + QStringLiteral("@%1x%2#%3")
                                               .arg(canvas->width())
                                               .arg(canvas->height())
                                               .arg(numberFields(cells).size());
    if (canvas->property(kLayoutKey).toString() == key)
        return;
    auto fits = [&](const QFont& f)
    {
        canvas->setFont(f);
        holdNumbers(cells);
        cells->activate();
        const QSize least = cells->minimumSize();
        return least.width() <= canvas->width() && least.height() <= canvas->height();
    };
    shrinkUntil(canvas, given, key, fits);
}

namespace
{

// Fits a notebook's tabs again whenever its size or layout may have changed.
class TabKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Show || t == QEvent::Resize || t == QEvent::LayoutRequest)
            ITextFit::fitTabs(qobject_cast<QTabWidget*>(watched));
        return false;
    }
};

// The room a page window asks for: its minimum size, and the room of the
// designs of the controls it places itself or of the windows its layout
// holds.
QSize windowNeed(const QWidget* window)
{
    QSize need = window->minimumSize();
    if (const QLayout* cells = window->layout())
    {
        const QMargins m = cells->contentsMargins();
        for (int i = 0; i < cells->count(); ++i)
            if (const QWidget* w = cells->itemAt(i)->widget(); w && !w->isHidden())
                need = need.expandedTo(windowNeed(w).grownBy(m));
        return need;
    }
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden())
        {
            const QRect r = ITextFit::designRect(w);
            need = need.expandedTo(QSize(r.right() + 1, r.bottom() + 1));
        }
    return need;
}

QSize pagesNeed(const QTabWidget* notebook)
{
    QSize need;
    for (int i = 0; i < notebook->count(); ++i)
        if (const QWidget* page = notebook->widget(i))
            need = need.expandedTo(windowNeed(page));
    return need;
}

bool acrossTheTop(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::RoundedSouth ||
           shape == QTabBar::TriangularNorth || shape == QTabBar::TriangularSouth;
}

} // namespace

void ITextFit::fitTabs(QTabWidget* notebook)
{
    if (!notebook)
        return;
    if (!notebook->property(kTabsKept).toBool())
    {
        notebook->installEventFilter(new TabKeeper(notebook));
        notebook->setProperty(kTabsKept, true);
    }
    // Before it is shown the notebook has no size of its own to fit.
    if (!notebook->isVisible())
        return;
    QTabBar* bar = notebook->tabBar();
    const QFont given = designFont(bar);
    const bool across = acrossTheTop(bar->shape());
    const int room = across ? notebook->width() : notebook->height();
    const QSize pages = pagesNeed(notebook);
    QString key = given.toString() +
                  QStringLiteral("@%1:%2x%3").arg(room).arg(pages.width()).arg(pages.height());
    for (int i = 0; i < bar->count(); ++i)
        key += QLatin1Char('\n') + bar->tabText(i);
    if (bar->property(kLayoutKey).toString() == key)
        return;
    auto fits = [&](const QFont& f)
    {
        if (!(bar->font() == f))
            bar->setFont(f);
        const QSize all = bar->sizeHint();
        const QSize page = pageRoom(notebook);
        return (across ? all.width() : all.height()) <= room && page.width() >= pages.width() &&
               page.height() >= pages.height();
    };
    shrinkUntil(bar, given, key, fits);
}

QSize ITextFit::pageRoom(const QTabWidget* notebook)
{
    QStyle* style = notebook->style();
    QStyleOptionTabWidgetFrame o;
    o.initFrom(notebook);
    o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, notebook);
    o.shape = notebook->tabBar()->shape();
    o.tabBarSize = notebook->tabBar()->sizeHint();
    return style->subElementRect(QStyle::SE_TabWidgetTabContents, &o, notebook).size();
}

QRect ITextFit::fitOne(QWidget* control, const QRect& design, const QRect& at, const Space& space)
{
    const QFont given = designFont(control);
    control->setProperty(kGivenRect, design);
    control->setProperty(kGivenFont, QVariant::fromValue(given));

    // Grown into the free room at each size, the font shrinks until the
    // text is whole; with too little room at any size, the smallest font
    // shows the most of it.
    Plan p;
    const QFont font = shrunk(given,
                              [&](const QFont& f)
                              {
                                  p = plan(control, at, f, space);
                                  return p.whole;
                              });
    if (control->geometry() != p.rect)
        control->setGeometry(p.rect);
    if (!(control->font() == font))
        control->setFont(font);
    control->setProperty(kMadeRect, control->geometry());
    control->setProperty(kMadeFont, QVariant::fromValue(control->font()));
    return p.rect;
}
