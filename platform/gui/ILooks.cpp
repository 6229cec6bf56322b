#include <gui/ILooks.hpp>

#include <QPalette>
#include <QString>
#include <QWidget>

QFont ILooks::arial(int points, QFont::Weight weight)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setWeight(weight);
    return f;
}

void ILooks::setBackground(QWidget* window, const QColor& color, Fill fill)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, color);
    if (fill == Fill::windowAndButtons)
        p.setColor(QPalette::Button, color);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

void ILooks::setTextColour(QWidget* window, const QColor& color)
{
    QPalette p = window->palette();
    p.setColor(QPalette::WindowText, color);
    window->setPalette(p);
}
