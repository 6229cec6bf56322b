#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QTabWidget;
class QWidget;

// Texts whole in their controls whatever the font resolution: the room in
// which a control draws its text, what the text needs beyond it by the
// metrics of the font the control shows, and fitting a control to its text.
class ITextFit
{
public:
    // The rectangle of `control` in which its text is drawn: static texts,
    // check boxes, radio buttons, push buttons, entry fields and the field of
    // a spin button; an invalid rectangle for other kinds.
    static QRect room(const QWidget* control);
    // The text that `control` shows (an entry field's as it is displayed).
    static QString text(const QWidget* control);
    // How much wider and taller the room would have to be for the text;
    // (0, 0) when the text is whole. A word-wrapped text wraps in its width.
    static QSize shortfall(const QWidget* control);
    // Fits `control` to its text, always from its design (the rectangle and
    // font it was given), so that a later fit undoes an earlier one. It grows
    // into the free room beside it, first away from its text's alignment,
    // never over a sibling (a blank clear of it) nor out of its parent or the
    // frame it lies in; where that is not enough, its font shrinks down to 8
    // pixels. A field (an entry field or a spin button) is fitted to the
    // widest value it can hold and to a line's height, and a static text
    // after it on its row moves along.
    static void fit(QWidget* control);
    // Fits each of `controls` (siblings) in turn, each clear of where the
    // ones before it now stand.
    static void fit(const QList<QWidget*>& controls);
    // Fits a control that a layout places: its rectangle stays, its font
    // shrinks where the text would not be whole in it.
    static void fitInPlace(QWidget* control);
    // Shrinks the font of `canvas`, whose layout places its controls, until
    // the layout fits the canvas with each number field it places wide
    // enough for its widest number.
    static void fitLayout(QWidget* canvas);
    // Keeps every tab of `notebook` whole: its tab bar's font shrinks from
    // the one it was given until the row of tabs fits the notebook without
    // scroll arrows and each page window has the room it asks for (its
    // minimum size; one that places its controls itself, their designs),
    // now and whenever the notebook is shown, resized or laid out anew.
    static void fitTabs(QTabWidget* notebook);
    // The room `notebook` gives a page: its rectangle less its frame and its
    // row of tabs.
    static QSize pageRoom(const QTabWidget* notebook);
    // The rectangle and font `control` was given, before any fit.
    static QRect designRect(const QWidget* control);
    static QFont designFont(const QWidget* control);

    struct Space;

private:
    // Fits `control`, given `design`, from `at` (its design, or where it
    // moved along after a field that widened).
    static QRect fitOne(QWidget* control, const QRect& design, const QRect& at, const Space& space);
};
