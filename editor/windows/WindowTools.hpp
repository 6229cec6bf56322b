#pragma once

#include <model/Tools.hpp>

class QWidget;

// Tools' services on Qt windows: a window's rectangle as Tools takes it
// (null: the desktop), and centring a frame over a reference rectangle.
//     WindowTools::centerFrame(tools, frame, tools.desktop());
//     WindowTools::centerFrame(tools, info, WindowTools::rectangle(mainFrame));
class WindowTools
{
public:
    static Tools::Rect rectangle(const QWidget* window);
    static void centerFrame(const Tools& tools, QWidget* frame, const Tools::Rect& reference);
    // Makes Tools::desktop answer the primary screen.
    static void installDesktop();
};
