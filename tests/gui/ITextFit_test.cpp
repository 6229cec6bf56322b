#include <gui/ICanvas.hpp>
#include <gui/ITextFit.hpp>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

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

    // A longer text later grows it once more; a shorter one keeps the size.
    roomy->setText(QString(60, QLatin1Char('W')));
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(ITextFit::shortfall(roomy), QSize(0, 0));
    const QSize grown = roomy->size();
    roomy->setText(QStringLiteral("W"));
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(roomy->size(), grown);

    // A taller font: centred texts grow both ways.
    QFont big = roomy->font();
    big.setPointSize(30);
    roomy->setText(QStringLiteral("W"));
    roomy->setFont(big);
    QCoreApplication::sendPostedEvents(&canvas);
    EXPECT_EQ(roomy->height(), QFontMetrics(big).height());
    EXPECT_LT(roomy->y(), 70);
}

} // namespace
