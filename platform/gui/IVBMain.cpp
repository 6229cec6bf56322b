/*
 * Lets the program's main part run the application's message loop.
 */
#include <gui/IVBMain.hpp>

#include <gui/IApplication.hpp>

IVBMain::~IVBMain() = default;

int IVBMain::run()
{
    return IApplication::run();
}
