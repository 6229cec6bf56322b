#include <frame/Main.hpp>
#include <gui/IApplication.hpp>
#include <model/Tools.hpp>

#include <QApplication>

int main(int argc, char** argv)
{
    // The command line as given, before Qt takes its own options out.
    Tools::setArguments(argc, argv);
    IApplication::setArgs(argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the main frame ends the loop

    Main* part = new Main;
    part->initializePart();
    part->run();
    delete part;
    return 0;
}
