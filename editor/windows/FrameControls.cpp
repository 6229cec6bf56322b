/*
 * Supplies the shared looks of the frame windows. A static text gets its identity, geometry,
 * plain-text format, 12-point bold Arial, the shared alignment, its foreground colour, an optional
 * opaque background, and its notifications turned on.
 */
#include <windows/FrameControls.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/IWindow.hpp>

#include <QLabel>
#include <QPalette>

QFont FrameControls::arial(int points, QFont::Weight weight)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setWeight(weight);
    return f;
}

QLabel* FrameControls::staticText(QWidget* parent, const char* name, unsigned long id,
                                  const QRect& rect, const QString& text, const QColor& foreground,
                                  std::optional<QColor> background)
{
    auto* label = new QLabel(text, parent);
    IWindow::identify(label, QString::fromLatin1(name), id);
    label->setGeometry(rect);
    label->setTextFormat(Qt::PlainText);
    label->setFont(arial(12));
    // textAlignment holds the flag bits as an int, so it is turned back into Qt::Alignment here.
    label->setAlignment(Qt::Alignment(textAlignment));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, foreground);
    label->setPalette(p);
    if (background)
        setBackground(label, *background);
    IControlNotifier::of(label).enableNotification();
    return label;
}

void FrameControls::setBackground(QWidget* window, const QColor& color)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Button, color);
    window->setPalette(p);
    // Without autofill, the Window colour set above would not be painted behind the widget.
    window->setAutoFillBackground(true);
}
