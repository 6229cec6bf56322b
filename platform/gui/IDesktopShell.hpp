#pragma once

#include <functional>
#include <string>

// Opens a document with the program the desktop associates with it
// (xdg-open, given the name as one argument; no shell). Tests replace the
// opener to see what would be opened.
class IDesktopShell
{
public:
    using Opener = std::function<void(const std::string& path)>;

    // `name` relative to the current folder or absolute; the opener gets it
    // as an absolute path. The result is not examined.
    static void openDocument(const std::string& name);

    // An empty opener restores xdg-open. Returns the previous opener.
    static Opener setOpener(Opener opener);
};
