#include <gui/ICanvas.hpp>
#include <gui/IEntryLimit.hpp>
#include <gui/INumberValidator.hpp>
#include <gui/ITextFit.hpp>
#include <text/IStringConv.hpp>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

QLabel* label(QWidget* parent, const QRect& rect, const char* text, Qt::Alignment align)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setGeometry(rect);
    l->setAlignment(align);
    return l;
}

// A canvas grows what its texts need, towards the side away from the text's
// alignment and inside itself, and leaves entry fields as they are.
TEST(ITextFit, ACanvasGrowsItsTextsByWhatTheyNeed)
{
    ICanvas canvas(1, nullptr, nullptr, QRect(0, 0, 300, 100));
    QLabel* right = label(&canvas, {100, 10, 20, 16}, "Right aligned :", Qt::AlignRight);
    QLabel* left = label(&canvas, {250, 40, 20, 16}, "At the edge", Qt::AlignLeft);
    QLabel* roomy = label(&canvas, {10, 70, 200, 24}, "Roomy", Qt::AlignLeft | Qt::AlignVCenter);
    auto* box = new QCheckBox(QStringLiteral("A check box with a long text"), &canvas);
    box->setGeometry(10, 40, 30, 18);
    auto* field = new QLineEdit(QStringLiteral("a text longer than its field"), &canvas);
    field->setGeometry(150, 70, 30, 22);
    canvas.show();

    const int need = QFontMetrics(right->font()).horizontalAdvance(right->text());
    EXPECT_EQ(right->geometry().right(), 119); // its right edge stays
    EXPECT_EQ(right->width(), need);
    EXPECT_EQ(left->geometry().right(), 299); // pushed back inside
    EXPECT_EQ(left->width(), QFontMetrics(left->font()).horizontalAdvance(left->text()));
    EXPECT_EQ(roomy->geometry(), QRect(10, 70, 200, 24));
    EXPECT_EQ(box->x(), 10);
    EXPECT_EQ(ITextFit::shortfall(box), QSize(0, 0));
    EXPECT_EQ(field->size(), QSize(30, 22));
    EXPECT_GT(ITextFit::shortfall(field).width(), 0);

    // A longer text later grows it once more; a shorter one takes it back
    // to its design.
    roomy->setText(QString(30, QLatin1Char('W')));
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(ITextFit::shortfall(roomy), QSize(0, 0));
    EXPECT_GT(roomy->width(), 200);
    roomy->setText(QStringLiteral("W"));
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(roomy->geometry(), QRect(10, 70, 200, 24));

    // A taller font: centred texts grow both ways, up to the box above.
    QFont big = roomy->font();
    big.setPointSize(30);
    roomy->setText(QStringLiteral("W"));
    roomy->setFont(big);
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(ITextFit::shortfall(roomy), QSize(0, 0));
    EXPECT_LT(roomy->y(), 70);
    EXPECT_FALSE(roomy->geometry().intersects(box->geometry()));
}

// A canvas that its parent has not laid out yet (0 x 0) moves nothing to
// its corner; once laid out, each text grows into the free room beside it,
// never over its neighbour, and where the room is too small the font
// shrinks until the text is whole.
TEST(ITextFit, GrowsIntoFreeRoomOnlyAndShrinksTheFontWhereThereIsNone)
{
    QWidget top;
    auto* canvas = new ICanvas(1, &top, &top, QRect(0, 0, 0, 0));
    QLabel* count = label(canvas, {49, 230, 40, 24}, "Port Count:", Qt::AlignLeft);
    auto* spin = new QLineEdit(QStringLiteral("1"), canvas);
    spin->setGeometry(95, 227, 45, 30);
    QLabel* tight = label(canvas, {10, 10, 60, 20}, "Squeezed text", Qt::AlignLeft);
    QLabel* wall = label(canvas, {72, 10, 60, 20}, "x", Qt::AlignLeft);
    top.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(count->geometry().contains(QRect(49, 230, 40, 24))) << "moved while 0 x 0";

    canvas->setGeometry(0, 0, 300, 300);
    QCoreApplication::sendPostedEvents();
    // Left room is 49 px, right room 5: grows right up to a blank before
    // its neighbour, the rest to the left.
    const QFontMetrics fm(count->font());
    const int need = fm.horizontalAdvance(count->text());
    EXPECT_EQ(count->geometry().right(), 94 - fm.horizontalAdvance(QLatin1Char(' ')));
    EXPECT_EQ(count->width(), need);
    EXPECT_EQ(spin->geometry(), QRect(95, 227, 45, 30));
    EXPECT_FALSE(tight->geometry().intersects(wall->geometry()));
    EXPECT_LT(tight->font().pointSizeF(), wall->font().pointSizeF());
    EXPECT_EQ(ITextFit::shortfall(tight), QSize(0, 0));
    EXPECT_EQ(ITextFit::designRect(tight), QRect(10, 10, 60, 20));
}

} // namespace

namespace
{

// A notebook's tabs shrink their font until the row fits without arrows, and
// take their given font back once the notebook is wide enough again; a spin
// button's font shrinks until its widest value fits its field.
TEST(ITextFit, TabsAndSpinValuesKeepWhole)
{
    ICanvas canvas(1, nullptr, nullptr, QRect(0, 0, 600, 200));
    auto* notebook = new QTabWidget(&canvas);
    notebook->setGeometry(0, 0, 600, 120);
    QFont given = notebook->tabBar()->font();
    given.setPointSize(16);
    notebook->tabBar()->setFont(given);
    for (const char* t : {"1. A first tab", "2. A second tab", "3. A third tab"})
        notebook->addTab(new QWidget, QString::fromLatin1(t));
    auto* spin = new QSpinBox(&canvas);
    spin->setRange(0, 12);
    spin->setGeometry(10, 130, 45, 25);
    QFont large = spin->font();
    large.setPointSize(24);
    spin->setFont(large);
    canvas.show();
    QCoreApplication::processEvents();

    QTabBar* bar = notebook->tabBar();
    auto whole = [&]
    {
        return bar->tabRect(bar->count() - 1).right() < notebook->width() &&
               bar->tabRect(0).left() >= 0;
    };
    const int wide = bar->sizeHint().width();
    ASSERT_LT(wide, 600);
    EXPECT_TRUE(whole());
    EXPECT_EQ(bar->font(), given);

    notebook->resize(wide * 2 / 3, 120);
    QCoreApplication::processEvents();
    EXPECT_TRUE(whole());
    EXPECT_LT(bar->font().pointSizeF(), 16);
    EXPECT_LE(bar->sizeHint().width(), notebook->width());

    notebook->resize(600, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->font(), given);

    auto* field = spin->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_LT(spin->font().pointSizeF(), 24);
    EXPECT_LE(QFontMetrics(spin->font()).horizontalAdvance(QStringLiteral("12")),
              ITextFit::room(field).width());
}

} // namespace

namespace
{

// A number field is fitted to the widest number it can hold, whatever it
// shows now and whatever its limit lets the user type: it widens into the
// free room beside it (a text after it on its row moves along), then its
// font shrinks; a field of text keeps its place and font. A spin button
// widens after it, a blank clear of its neighbour, also where its arrows
// leave its value no room at all.
TEST(ITextFit, NumberFieldsFitTheirWidestNumber)
{
    ICanvas canvas(1, nullptr, nullptr, QRect(0, 0, 400, 260));
    QFont big = canvas.font();
    big.setPixelSize(20);
    canvas.setFont(big);
    auto field = [&](const QRect& rect, int limit)
    {
        auto* e = new QLineEdit(QStringLiteral("1"), &canvas);
        e->setGeometry(rect);
        if (limit > 0)
            IEntryLimit::install(e, limit);
        return e;
    };
    using Number = INumberValidator::Number;
    // Room to widen into after the first, none beside the second.
    QLineEdit* word = field({10, 10, 60, 30}, 0);
    INumberValidator::install(word, Number::decimal(-32768, 32767));
    QLineEdit* four = field({0, 50, 60, 30}, 4);
    INumberValidator::install(four, Number::decimal(-32768, 32767));
    QLabel* wall = label(&canvas, {61, 50, 339, 30}, "x", Qt::AlignLeft);
    // Room for two hex digits, not for "0x" before them, which its limit
    // never lets the user type.
    QLineEdit* hex = field({10, 90, 40, 30}, 2);
    INumberValidator::install(hex, Number::hex(0xff));
    QLineEdit* text = field({10, 130, 30, 30}, 2);
    QLineEdit* park = field({10, 170, 50, 30}, 0);
    INumberValidator::install(park, Number::real());
    QLabel* unit = label(&canvas, {65, 170, 40, 30}, "Deg", Qt::AlignLeft);
    auto* spin = new QSpinBox(&canvas);
    spin->setRange(0, 12345);
    spin->setGeometry(100, 10, 45, 30);
    auto* neighbour = label(&canvas, {300, 10, 50, 30}, "x", Qt::AlignLeft);
    // Arrows of a huge font leave the field of this one no room.
    auto* crowded = new QSpinBox(&canvas);
    crowded->setRange(0, 99);
    crowded->setGeometry(10, 215, 40, 40);
    QFont huge = big;
    huge.setPixelSize(60);
    crowded->setFont(huge);
    canvas.show();
    QCoreApplication::processEvents();

    auto fits = [](QLineEdit* e, const QString& widest)
    { return QFontMetrics(e->font()).horizontalAdvance(widest) <= ITextFit::room(e).width(); };
    const QString eights = QStringLiteral("-88888");
    EXPECT_TRUE(fits(word, eights));
    EXPECT_EQ(word->font().pixelSize(), 20);
    EXPECT_EQ(word->x(), 10);
    EXPECT_GT(word->width(), 60);
    EXPECT_TRUE(fits(four, eights)) << "measured only as far as may be typed";
    EXPECT_LT(four->font().pixelSize(), 20);
    EXPECT_EQ(four->geometry(), QRect(0, 50, 60, 30));
    EXPECT_EQ(wall->geometry(), QRect(61, 50, 339, 30));
    EXPECT_TRUE(fits(hex, QStringLiteral("DD")));
    EXPECT_FALSE(fits(hex, QStringLiteral("0xDD")));
    EXPECT_EQ(hex->geometry(), QRect(10, 90, 40, 30));
    EXPECT_EQ(hex->font().pixelSize(), 20);
    EXPECT_EQ(text->font().pixelSize(), 20);
    EXPECT_EQ(text->geometry(), QRect(10, 130, 30, 30));

    // Every text the program writes for a float: a "+" before an exponent
    // may be wider than a "-", a fixed form may have thirteen digits; and
    // the texts of floats across their whole range.
    for (const char* t : {"-8.88888888e-88", "-8.88888888e+88", "-0.000888888888"})
        EXPECT_TRUE(fits(park, QString::fromLatin1(t))) << t;
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521)
    {
        float f = 0;
        const auto b = static_cast<uint32_t>(bits);
        std::memcpy(&f, &b, sizeof f);
        const QString t = QString::fromStdString(IStringConv::fromReal(f));
        ASSERT_TRUE(fits(park, t)) << t.toStdString();
    }
    EXPECT_EQ(park->font().pixelSize(), 20);
    EXPECT_EQ(unit->y(), 170);
    EXPECT_GE(unit->x(), park->geometry().right() + 1 + 4) << "a blank clear of the field";
    EXPECT_EQ(ITextFit::designRect(unit), QRect(65, 170, 40, 30));

    auto* inner = spin->findChild<QLineEdit*>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(spin->x(), 100);
    EXPECT_GT(spin->width(), 45);
    EXPECT_LE(QFontMetrics(spin->font()).horizontalAdvance(QStringLiteral("12345")),
              ITextFit::room(inner).width());
    EXPECT_LE(spin->geometry().right() + QFontMetrics(spin->font()).horizontalAdvance(' '),
              neighbour->x() - 1);
    auto* crowdedField = crowded->findChild<QLineEdit*>();
    ASSERT_NE(crowdedField, nullptr);
    EXPECT_LE(QFontMetrics(crowded->font()).horizontalAdvance(QStringLiteral("99")),
              ITextFit::room(crowdedField).width());

    // Taken back to its design once the field is narrower again.
    park->setValidator(nullptr);
    QCoreApplication::sendPostedEvents(&canvas);
    canvas.resize(401, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(park->geometry(), QRect(10, 170, 50, 30));
    EXPECT_EQ(unit->geometry(), QRect(65, 170, 40, 30));
}

} // namespace
