#include <gui/IVBFileDialog.hpp>

#include <parts/IVBConnection.hpp>

#include "fixtures/TempDir.hpp"
#include "support/ModalDriver.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace
{

struct RunnerScope
{
    IVBFileDialog::Runner previous;
    explicit RunnerScope(IVBFileDialog::Runner r) : previous(IVBFileDialog::setRunner(std::move(r)))
    {
    }
    ~RunnerScope() { IVBFileDialog::setRunner(std::move(previous)); }
};

TEST(IVBFileDialog, RunnerAnswersOkAndCancel)
{
    IVBFileDialog d(IVBFileDialog::Mode::save);
    d.enableNotification();
    d.setTitle("Save Chipcard File")
        .setOkButtonText("Save")
        .setFileTypeFilter("*.crd")
        .setFileName("./*.crd");
    int pressed = 0;
    std::string nameAtOk;
    IVBConnection ok(
        [&]
        {
            ++pressed;
            nameAtOk = d.fileName();
        });
    ok.attach(d, IVBFileDialog::pressedOkId);

    std::optional<std::string> answer = "/tmp/a.crd";
    std::string seenTitle;
    RunnerScope scope(
        [&](const IVBFileDialog& s)
        {
            seenTitle = s.title();
            return answer;
        });
    EXPECT_TRUE(d.showModally());
    EXPECT_EQ(seenTitle, "Save Chipcard File");
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(nameAtOk, "/tmp/a.crd");

    answer.reset();
    EXPECT_FALSE(d.showModally());
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(d.fileName(), "/tmp/a.crd");
}

// Qt's own dialog, driven as a user would: it is not the desktop's, carries
// the settings, starts in the folder of a wildcard name and returns the path
// typed into its file-name field when Open is pressed.
TEST(IVBFileDialog, QtDialogCarriesTheSettings)
{
    fixtures::TempDir dir;
    dir.write("card.crd", "x");
    const std::string path = dir.file("card.crd");

    IVBFileDialog d(IVBFileDialog::Mode::open);
    d.setTitle("Open Chipcard File").setOkButtonText("Open").setFileTypeFilter("*.crd");
    d.setFileName(dir.file("*.crd"));

    bool sawNonNative = false;
    QString title, okText, folder;
    QFileDialog* shown = nullptr;
    bool typed = false;
    support::ModalDriver driver(
        [&]
        {
            if (!shown)
            {
                for (QWidget* w : QApplication::topLevelWidgets())
                {
                    auto* fd = qobject_cast<QFileDialog*>(w);
                    if (fd && fd->isVisible() && fd->windowHandle() &&
                        fd->windowHandle()->isExposed())
                        shown = fd;
                }
                if (!shown)
                    return false;
                sawNonNative = shown->testOption(QFileDialog::DontUseNativeDialog);
                title = shown->windowTitle();
                folder = shown->directory().absolutePath();
            }
            auto* box = shown->findChild<QDialogButtonBox*>();
            QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
            auto* edit = shown->findChild<QLineEdit*>("fileNameEdit");
            if (!open || !edit)
                return false;
            okText = open->text();
            if (!typed)
            {
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, "card.crd");
                typed = true;
                return false;
            }
            // The name completer's list closes as a click elsewhere would close it.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (!open->isEnabled())
                return false;
            QTest::mouseClick(open, Qt::LeftButton);
            return true;
        },
        [&]
        {
            if (shown)
                shown->reject();
        });
    const bool accepted = d.showModally();
    ASSERT_FALSE(driver.timedOut()) << "the dialog was never answered";
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(sawNonNative);
    EXPECT_EQ(title, "Open Chipcard File");
    EXPECT_EQ(okText, "Open");
    EXPECT_EQ(folder.toStdString(), dir.path().string());
    EXPECT_EQ(d.fileName(), path);
}

} // namespace
