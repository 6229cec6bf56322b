#pragma once

// The base of the program's main part: it runs the window message loop.
class IVBMain
{
public:
    virtual ~IVBMain();
    // Runs the application object's message loop; returns when it ends.
    virtual int run();
};
