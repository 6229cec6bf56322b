#include <pages/PageControls.hpp>

#include <gui/IColor.hpp>
#include <gui/Latin1.hpp>
#include <windows/FrameControls.hpp>

#include <QLabel>
#include <QPalette>

QFont PageControls::arial(int points, QFont::Weight weight)
{
    return FrameControls::arial(points, weight);
}

void PageControls::makeHeading(QLabel* heading, const char* text)
{
    heading->setText(PageControls::text(text));
    heading->setFont(arial(16));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QPalette p = heading->palette();
    p.setColor(QPalette::Window, headingBackground());
    p.setColor(QPalette::WindowText, headingText());
    heading->setPalette(p);
    heading->setAutoFillBackground(true);
}

void PageControls::makeLabel(QLabel* label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString PageControls::text(const char* bytes)
{
    return Latin1::toQt(bytes ? std::string(bytes) : std::string());
}

QColor PageControls::pageBackground()
{
    return IColor::paleGray();
}

QColor PageControls::controlsColour()
{
    return IColor::white();
}

QColor PageControls::headingBackground()
{
    return IColor::darkBlue();
}

QColor PageControls::headingText()
{
    return IColor::white();
}
