/*
 * Keeps a copy of the command line in a function-local static vector and wraps the Qt event loop.
 */
#include <gui/IApplication.hpp>

#include <QApplication>

namespace
{
std::vector<std::string>& arguments()
{
    static std::vector<std::string> a;
    return a;
}
} // namespace

void IApplication::setArgs(int argc, const char* const* argv)
{
    std::vector<std::string> a;
    // Copying stops at argc, at a null argv or at the first null entry.
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        a.emplace_back(argv[i]);
    // Replaces any arguments set before.
    arguments() = std::move(a);
}

const std::vector<std::string>& IApplication::args()
{
    return arguments();
}

int IApplication::run()
{
    return QApplication::exec();
}

void IApplication::quit(int code)
{
    QCoreApplication::exit(code);
}
