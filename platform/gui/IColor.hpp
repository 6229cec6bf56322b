/*
 * Gives the windows' fixed RGB colours, each built anew as a QColor on every call.
 */
#pragma once

#include <QColor>

// The fixed colours the windows use.
class IColor
{
public:
    static QColor paleGray() { return QColor(204, 204, 204); }
    static QColor white() { return QColor(255, 255, 255); }
    static QColor darkBlue() { return QColor(0, 0, 128); }
    static QColor darkRed() { return QColor(128, 0, 0); }
    static QColor paleCyan() { return QColor(190, 232, 232); }
};
