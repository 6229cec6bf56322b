#pragma once

#include <string>
#include <vector>

// The application object: the command line as the program was started (taken
// before the toolkit removes its own options) and the window message loop.
class IApplication
{
public:
    static void setArgs(int argc, const char* const* argv);
    static const std::vector<std::string>& args();

    // Runs the message loop until quit; returns its exit code.
    static int run();
    static void quit(int code = 0);
};
