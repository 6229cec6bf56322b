/*
 * Resolves a document name against the current folder. It hands the absolute path, in the local
 * file-name encoding, to a replaceable opener, or to a detached xdg-open when no opener is set.
 */
#include <gui/IDesktopShell.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace
{
IDesktopShell::Opener& opener()
{
    static IDesktopShell::Opener o;
    return o;
}

void xdgOpen(const std::string& path)
{
    // One argument vector element: nothing in the name is interpreted.
    QProcess::startDetached(QStringLiteral("xdg-open"),
                            QStringList{QFile::decodeName(QByteArray::fromStdString(path))});
}
} // namespace

void IDesktopShell::openDocument(const std::string& name)
{
    const QString absolute =
        QDir::current().absoluteFilePath(QFile::decodeName(QByteArray::fromStdString(name)));
    const std::string path = QFile::encodeName(absolute).toStdString();
    // An empty std::function tests false, which selects xdg-open.
    if (opener())
        opener()(path);
    else
        xdgOpen(path);
}

IDesktopShell::Opener IDesktopShell::setOpener(Opener o)
{
    // The old opener is moved out before the new one is stored, so it can be returned.
    Opener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}
