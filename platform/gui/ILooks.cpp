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

QFont ILooks::monospace(int points)
{
    QFont f(QStringLiteral("Liberation Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(points);
    f.setWeight(QFont::Normal);
    return f;
}

namespace
{

// The grey of disabled texts: half way from the background to black, so it
// stands apart from any background the windows use and from enabled text.
QColor disabledText(const QColor& background)
{
    return QColor(background.red() / 2, background.green() / 2, background.blue() / 2);
}

} // namespace

void ILooks::setBackground(QWidget* window, const QColor& color, Fill fill)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, color);
    if (fill == Fill::windowAndButtons)
        p.setColor(QPalette::Button, color);
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, text, disabledText(color));
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

void ILooks::setTextColour(QWidget* window, const QColor& color)
{
    QPalette p = window->palette();
    p.setColor(QPalette::WindowText, color);
    window->setPalette(p);
}
