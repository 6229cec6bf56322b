/*
 * Gives the pages their shared looks. makeHeading styles a label as a centred, word-wrapped
 * heading in the heading colours. makeLabel right-aligns the label beside a field, and each colour
 * function returns one fixed palette colour.
 */
#include <pages/PageControls.hpp>

#include <gui/IColor.hpp>
#include <gui/ILooks.hpp>
#include <gui/Latin1.hpp>

#include <QLabel>

void PageControls::makeHeading(QLabel* heading, const char* text)
{
    heading->setText(PageControls::text(text));
    heading->setFont(ILooks::arial(16, QFont::Normal));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    ILooks::setBackground(heading, headingBackground());
    ILooks::setTextColour(heading, headingText());
}

void PageControls::makeLabel(QLabel* label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString PageControls::text(const char* bytes)
{
    // A null pointer gives an empty string, so std::string is never built from null.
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
