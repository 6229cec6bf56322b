/*
 * Lays text out with QTextLayout, breaking at word boundaries or inside a word that does not fit.
 * The same layout both counts and paints the lines, so lineCount agrees with what is drawn.
 * Painting centres the block of lines vertically in the contents rectangle and draws each line
 * trimmed, with the label's horizontal alignment.
 */
#include <windows/WrappedText.hpp>

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <vector>

namespace
{

struct Line
{
    int start;
    int length;
};

std::vector<Line> layOut(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        // Every line takes the full width; the loop ends when createLine returns an invalid line
        // because the text is used up.
        line.setLineWidth(width);
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

} // namespace

WrappedText::WrappedText(QWidget* parent) : QLabel(parent) {}

int WrappedText::lineCount(const QString& text, const QFont& font, int width)
{
    // A width of 0 or less is taken as 1, the narrowest layout, rather than passed to QTextLayout.
    return static_cast<int>(layOut(text, font, width > 0 ? width : 1).size());
}

void WrappedText::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    const QString shown = text();
    const std::vector<Line> lines = layOut(shown, font(), area.width() > 0 ? area.width() : 1);
    const QFontMetrics metrics(font());
    const int height = static_cast<int>(lines.size()) * metrics.lineSpacing();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Example: 3 lines at a spacing of 16 make 48 pixels. In a 30-pixel area y starts 9 above the
    // top, so the overflow is split between top and bottom.
    int y = area.top() + (area.height() - height) / 2;
    // Only the horizontal bits are kept; each line is centred vertically in its own strip.
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    for (const Line& line : lines)
    {
        // Trimming drops the blank a line ends in at its break, so centred lines are not pushed
        // off centre.
        const QString part = shown.mid(line.start, line.length).trimmed();
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()),
                         static_cast<int>(across | Qt::AlignVCenter), part);
        y += metrics.lineSpacing();
    }
}
