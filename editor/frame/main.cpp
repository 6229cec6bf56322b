#include <frame/Main.hpp>
#include <gui/IApplication.hpp>
#include <model/Tools.hpp>

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A save beyond the file-size limit then fails with EFBIG and is reported
    // instead of ending the program with the card unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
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
