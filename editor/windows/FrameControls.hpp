#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The looks the frame windows share: "Arial" with the bold attribute, static
// texts with their colours and one alignment.
class FrameControls
{
public:
    // "Arial" in `points` points with its weight set (the frames' own bold
    // unless told otherwise).
    static QFont arial(int points, QFont::Weight weight = QFont::Bold);
    static constexpr int textAlignment = 0x0084; // Qt::AlignHCenter | Qt::AlignVCenter

    // A static text V+k named `name` at `rect` of `parent`, notifications on.
    // Without a background of its own it shows the window's.
    static QLabel* staticText(QWidget* parent, const char* name, unsigned long id,
                              const QRect& rect, const QString& text, const QColor& foreground,
                              std::optional<QColor> background = std::nullopt);
    static void setBackground(QWidget* window, const QColor& color);
};
