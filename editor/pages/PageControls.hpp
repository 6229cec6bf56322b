#pragma once

#include <gui/IWindow.hpp>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// Making the controls of the pages and panels: identifier, name, place, and
// the looks the pages share (heading, labels, fonts, colours).
class PageControls
{
public:
    // A control of kind T in `parent` with the window identifier `id`, the
    // object name `name` and its rectangle (upper-left origin).
    template <class T>
    static T* create(QWidget* parent, unsigned long id, const char* name, const QRect& rect)
    {
        auto* w = new T(parent);
        IWindow::identify(w, QString::fromLatin1(name), id);
        w->setGeometry(rect);
        return w;
    }

    // The page heading: text (bytes, Latin-1), "Arial" 16, the heading
    // colours and alignment.
    static void makeHeading(QLabel* heading, const char* text);
    // The alignment of a label beside a field.
    static void makeLabel(QLabel* label);
    // Text of a control from bytes (Latin-1).
    static QString text(const char* bytes);

    static QColor pageBackground();
    // The background of the controls that set one on the control-ports page.
    static QColor controlsColour();
    static QColor headingBackground();
    static QColor headingText();
};
