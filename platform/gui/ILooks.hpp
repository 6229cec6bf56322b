#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The looks the windows share: "Arial" in a size and a weight, and a
// window's own background.
class ILooks
{
public:
    // What a background fills: the window's area, or that and the faces of
    // the buttons in it.
    enum class Fill
    {
        window,
        windowAndButtons
    };

    // The weight is always given: the frame windows use bold, the pages normal.
    static QFont arial(int points, QFont::Weight weight);
    // `window` paints `color` behind its children, not its parent's.
    static void setBackground(QWidget* window, const QColor& color, Fill fill = Fill::window);
    // The colour of the window's own text (a static text's).
    static void setTextColour(QWidget* window, const QColor& color);
};
