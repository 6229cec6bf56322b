#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The looks the windows share: "Arial" in a size and a weight, the
// monospace font of lists, and a window's own background.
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
    // "Liberation Mono" (fonts-liberation2), regular, in place of the
    // bitmap font "Fixedsys" that Linux lacks: the same face offscreen and
    // under X.
    static QFont monospace(int points);
    // `window` paints `color` behind its children, not its parent's. Its
    // disabled texts keep a grey that reads on `color`.
    static void setBackground(QWidget* window, const QColor& color, Fill fill = Fill::window);
    // The colour of the window's own text (a static text's).
    static void setTextColour(QWidget* window, const QColor& color);
};
