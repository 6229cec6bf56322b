#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Texts whole in their controls whatever the font resolution: the room in
// which a control draws its text, what the text needs beyond it by the
// metrics of the font the control shows, and growing a control by that much.
class ITextFit
{
public:
    // The rectangle of `control` in which its text is drawn: static texts,
    // check boxes, radio buttons, push buttons and entry fields; an invalid
    // rectangle for other kinds.
    static QRect room(const QWidget* control);
    // The text that `control` shows (an entry field's as it is displayed).
    static QString text(const QWidget* control);
    // How much wider and taller the room would have to be for the text;
    // (0, 0) when the text is whole. A word-wrapped text wraps in its width.
    static QSize shortfall(const QWidget* control);
    // Grows a static text or button by its shortfall, towards the side its
    // text is aligned away from and kept inside its parent. An entry field
    // keeps its size: its text is the user's.
    static void fit(QWidget* control);
};
