/*
 * Runs the file dialog that IVBFileDialog's settings describe and keeps the name the user settles
 * on. showModally asks the runner installed by setRunner, or runQtDialog when none is installed,
 * for a name. A chosen name gets the default ending where a save needs it and is stored through
 * setFileName, and then pressedOkId is signalled. runQtDialog builds Qt's own dialog, whose
 * SettlingDialog asks the replace question about the name with its ending.
 */
#include <gui/IVBFileDialog.hpp>

#include <gui/Latin1.hpp>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <functional>
#include <string_view>

namespace
{
IVBFileDialog::Runner& runner()
{
    // A function-local static, so one runner is shared by every IVBFileDialog; it starts empty,
    // which showModally reads as "use Qt's dialog".
    static IVBFileDialog::Runner r;
    return r;
}

bool hasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// Qt's dialog, asking before it replaces a file under the name a save
// settles on (its ending added), not under the name as typed.
class SettlingDialog : public QFileDialog
{
public:
    using Settle = std::function<QString(const QString&)>;
    SettlingDialog(QWidget* owner, const QString& title, Settle settle)
        : QFileDialog(owner, title), settle_(std::move(settle))
    {
    }

    // Only a save that names a file, not a folder, gets the question; any answer but Yes returns
    // without accepting, so the dialog stays open for another name.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty() && !QFileInfo(files.first()).isDir())
        {
            const QFileInfo settled(settle_(files.first()));
            if (settled.exists() &&
                QMessageBox::warning(
                    this, windowTitle(),
                    tr("%1 already exists.\nDo you want to replace it?").arg(settled.fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }

private:
    Settle settle_;
};
} // namespace

IVBFileDialog::IVBFileDialog(Mode mode, QWidget* owner) : mode_(mode), owner_(owner) {}

IVBFileDialog::~IVBFileDialog() = default;

IVBFileDialog& IVBFileDialog::setTitle(const std::string& text)
{
    title_ = text;
    return *this;
}

IVBFileDialog& IVBFileDialog::setOkButtonText(const std::string& text)
{
    okText_ = text;
    return *this;
}

IVBFileDialog& IVBFileDialog::setFileTypeFilter(const std::string& pattern)
{
    filter_ = pattern;
    return *this;
}

IVBFileDialog& IVBFileDialog::setDefaultEnding(const std::string& ending)
{
    ending_ = ending;
    return *this;
}

std::string IVBFileDialog::withEnding(const std::string& name) const
{
    // Open mode, an unset ending, an empty name and a folder name ending in '/' all pass through
    // unchanged.
    if (mode_ != Mode::save || ending_.empty() || name.empty() || name.back() == '/')
        return name;
    const std::size_t slash = name.find_last_of('/');
    // Only the last path part is checked, so a point in a folder name ("a.b/site1") does not count
    // as an ending.
    const std::string_view last =
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    // A leading point names a hidden file, not an ending.
    if (last.find('.', 1) != std::string_view::npos)
        return name;
    // For example "dir/site1" becomes "dir/site1.crd", and ".profile" becomes ".profile.crd",
    // since its only point is at position 0.
    return name + "." + ending_;
}

IVBFileDialog& IVBFileDialog::setFileName(const std::string& name)
{
    changeValue(fileName_, name, fileNameId);
    return *this;
}

bool IVBFileDialog::showModally()
{
    // The runner is copied before it is called.
    const Runner run = runner() ? runner() : Runner(&IVBFileDialog::runQtDialog);
    const std::optional<std::string> chosen = run(*this);
    if (!chosen)
        return false;
    // A runner's answer gets its ending here too; a name that already has one, as Qt's dialog
    // returns it, is left as it is.
    setFileName(withEnding(*chosen));
    notifyObservers(pressedOkId);
    return true;
}

IVBFileDialog::Runner IVBFileDialog::setRunner(Runner r)
{
    // The old runner is moved out before the new one is assigned, so the caller can put it back
    // later.
    Runner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

std::optional<std::string> IVBFileDialog::runQtDialog(const IVBFileDialog& s)
{
    // The ending is added to the chosen name here, not by Qt, and the
    // replace question asks about the name with its ending.
    SettlingDialog dialog(s.owner_, Latin1::toQt(s.title_),
                          [&s](const QString& chosen)
                          {
                              // The chosen name goes through withEnding as file-system bytes, the
                              // same encoding that fileName uses.
                              return QFile::decodeName(QByteArray::fromStdString(
                                  s.withEnding(QFile::encodeName(chosen).toStdString())));
                          });
    // Qt's own dialog is required so that the overridden accept, and with it the replace question,
    // runs at all.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's check would ask about the name as typed and repeat SettlingDialog's question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(s.mode_ == Mode::save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(s.mode_ == Mode::save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!s.okText_.empty())
        dialog.setLabelText(QFileDialog::Accept, Latin1::toQt(s.okText_));
    if (!s.filter_.empty())
        dialog.setNameFilter(Latin1::toQt(s.filter_));

    // File names are bytes in the file system's encoding, not display texts.
    const QString name = QFile::decodeName(QByteArray::fromStdString(s.fileName_));
    // An empty name starts in the current folder; otherwise the dialog opens in the folder the
    // name lies in.
    const QFileInfo info(name.isEmpty() ? QStringLiteral("./") : name);
    dialog.setDirectory(info.absolutePath());
    if (!name.isEmpty() && !hasWildcard(s.fileName_))
        dialog.selectFile(info.fileName());
    // Cancel, or an accept with nothing selected, counts as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}
