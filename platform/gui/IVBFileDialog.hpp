#pragma once

#include <parts/IStandardNotifier.hpp>

#include <functional>
#include <optional>
#include <string>

class QWidget;

// The settings of a file dialog and the dialog itself: Qt's own (not the
// desktop's) file dialog. When the user accepts a name it becomes fileName and
// pressedOkId is signalled.
//
// Tests answer the dialog through setRunner: the runner gets the settings and
// returns the chosen name, or nothing for Cancel.
class IVBFileDialog : public IStandardNotifier
{
public:
    static constexpr INotificationId pressedOkId = "IVBFileDialog::pressedOk";
    static constexpr INotificationId fileNameId = "IVBFileDialog::fileName";

    enum class Mode
    {
        open,
        save
    };
    explicit IVBFileDialog(Mode mode = Mode::open, QWidget* owner = nullptr);
    ~IVBFileDialog() override;

    Mode mode() const { return mode_; }
    QWidget* owner() const { return owner_; }

    const std::string& title() const { return title_; }
    IVBFileDialog& setTitle(const std::string& text);
    const std::string& okButtonText() const { return okText_; }
    IVBFileDialog& setOkButtonText(const std::string& text);
    // A pattern such as "*.crd"; further filters follow after ";;"
    // ("*.crd;;All files (*)").
    const std::string& fileTypeFilter() const { return filter_; }
    IVBFileDialog& setFileTypeFilter(const std::string& pattern);
    // The ending (without its point) that a save adds to a chosen name
    // without one: "site1" becomes "site1.crd", "site1.bin" stays.
    const std::string& defaultEnding() const { return ending_; }
    IVBFileDialog& setDefaultEnding(const std::string& ending);
    // The name the dialog starts with; a name with wildcards names the folder
    // to start in ("./*.crd" starts in the current folder). After OK: the chosen name.
    const std::string& fileName() const { return fileName_; }
    IVBFileDialog& setFileName(const std::string& name);

    // Shows the dialog modally for its owner; true when the user pressed OK.
    bool showModally();

    using Runner = std::function<std::optional<std::string>(const IVBFileDialog&)>;
    // Replaces the dialog for every IVBFileDialog; an empty runner restores
    // Qt's dialog. Returns the previous runner.
    static Runner setRunner(Runner runner);

private:
    // The chosen name with the default ending where a save needs it.
    std::string withEnding(const std::string& name) const;
    static std::optional<std::string> runQtDialog(const IVBFileDialog& settings);

    Mode mode_;
    QWidget* owner_;
    std::string title_;
    std::string okText_;
    std::string filter_;
    std::string ending_;
    std::string fileName_;
};
