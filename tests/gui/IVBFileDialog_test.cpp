/*
 * Tests IVBFileDialog in two ways: through a replaceable runner that answers in place of any
 * dialog, and through Qt's own file dialog, driven by a support::ModalDriver that finds the live
 * widgets, types into the name field and clicks the buttons. RunnerScope installs a runner for one
 * test and puts the previous one back when it goes out of scope. In the Qt-driven tests the first
 * callback advances one step per call and returns true once it has finished its work. The second
 * callback rejects whatever is still open, so a stuck dialog ends as a timeout instead of a hang.
 */
#include <gui/IVBFileDialog.hpp>

#include <parts/IVBConnection.hpp>

#include "fixtures/TempDir.hpp"
#include "support/ModalDriver.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

// setRunner hands back the runner it replaces, which is kept here and reinstalled by the
// destructor; nested scopes restore correctly only when destroyed in reverse order.
struct RunnerScope
{
    IVBFileDialog::Runner previous;
    explicit RunnerScope(IVBFileDialog::Runner r) : previous(IVBFileDialog::setRunner(std::move(r)))
    {
    }
    ~RunnerScope() { IVBFileDialog::setRunner(std::move(previous)); }
};

// A runner that returns a path counts as OK: showModally is true and pressedOk fires once. A
// runner that returns nullopt counts as Cancel: showModally is false, nothing fires and the name
// stays as it was.
TEST(IVBFileDialog, RunnerAnswersOkAndCancel)
{
    IVBFileDialog d(IVBFileDialog::Mode::save);
    // Notification is switched on before the pressedOk connection below is expected to be called.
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
            // Reading the name inside the handler checks that the runner's path is already stored
            // when pressedOk fires.
            nameAtOk = d.fileName();
        });
    ok.attach(d, IVBFileDialog::pressedOkId);

    std::optional<std::string> answer = "/tmp/a.crd";
    std::string seenTitle;
    // The runner is given the dialog itself, so it can read settings such as the title that
    // showModally was asked to show.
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

    // The lambda holds answer by reference, so resetting it makes the next run answer with
    // nullopt, i.e. Cancel.
    answer.reset();
    EXPECT_FALSE(d.showModally());
    EXPECT_EQ(pressed, 1);
    // The cancelled run keeps the name from the earlier OK.
    EXPECT_EQ(d.fileName(), "/tmp/a.crd");
}

// Qt's own dialog, driven as a user would: it is not the desktop's, carries
// the settings, starts in the folder of a wildcard name and returns the path
// typed into its file-name field when Open is pressed.
TEST(IVBFileDialog, QtDialogCarriesTheSettings)
{
    // The file must exist because an Open dialog is being answered with it.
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
            // Each call returns false until Open has been clicked. The dialog is searched for only
            // until it is found, and its settings are read once at that point.
            if (!shown)
            {
                for (QWidget* w : QApplication::topLevelWidgets())
                {
                    auto* fd = qobject_cast<QFileDialog*>(w);
                    // Only a visible dialog whose window is exposed is taken, so the keys sent
                    // later reach a window that is really shown.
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
            // "fileNameEdit" is the object name of the name field in Qt's non-native file dialog;
            // without it the driver keeps waiting.
            auto* edit = shown->findChild<QLineEdit*>("fileNameEdit");
            if (!open || !edit)
                return false;
            okText = open->text();
            if (!typed)
            {
                edit->setFocus();
                // Ctrl+A selects any name already in the field, so the typed text replaces it
                // instead of being appended.
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, "card.crd");
                typed = true;
                // Typing and clicking happen on separate calls, so the completer and the Open
                // button can react to the new text first.
                return false;
            }
            // The name completer's list closes as a click elsewhere would close it.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            // Open stays disabled until the dialog accepts the typed name; the driver waits for
            // that.
            if (!open->isEnabled())
                return false;
            QTest::mouseClick(open, Qt::LeftButton);
            return true;
        },
        [&]
        {
            // Called on timeout: rejecting makes showModally return, so the test fails on
            // timedOut() instead of blocking.
            if (shown)
                shown->reject();
        });
    const bool accepted = d.showModally();
    ASSERT_FALSE(driver.timedOut()) << "the dialog was never answered";
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(sawNonNative);
    EXPECT_EQ(title, "Open Chipcard File");
    EXPECT_EQ(okText, "Open");
    // The dialog starts in the folder part of the wildcard name given to setFileName.
    EXPECT_EQ(folder.toStdString(), dir.path().string());
    // The typed bare name comes back as a full path inside the temporary folder.
    EXPECT_EQ(d.fileName(), path);
}

// Save As asks before it replaces a file under the name with its ending,
// whether the typed name lacks the ending or not; a new name is not asked
// about, and No goes back to the dialog.
TEST(IVBFileDialog, SaveAsksAboutTheNameWithItsEnding)
{
    // ".dot.crd" is a name that starts with a dot and "old.crd" is a plain existing file;
    // "new.crd" is left absent so that no question is asked for it.
    fixtures::TempDir dir;
    dir.write(".dot.crd", "x");
    dir.write("old.crd", "x");
    // One row per run: what is typed, which file the replace question must name, how it is
    // answered, and the name expected after saving.
    struct Case
    {
        const char* typed;
        const char* asked; // the question's file, none: not asked
        QMessageBox::StandardButton answer;
        const char* saved; // none: the dialog is cancelled
    };
    // With the default ending "crd", "old" is saved as "old.crd" and "old.crd" is not given a
    // second ending. Both forms ask about "old.crd".
    const Case cases[] = {
        {".dot", ".dot.crd", QMessageBox::Yes, ".dot.crd"},
        {".dot", ".dot.crd", QMessageBox::No, nullptr},
        {"old", "old.crd", QMessageBox::Yes, "old.crd"},
        {"old.crd", "old.crd", QMessageBox::No, nullptr},
        {"new", nullptr, QMessageBox::NoButton, "new.crd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.saved ? ", saved" : ", kept"));
        // A fresh dialog per case, so no state carries over from the previous answer.
        IVBFileDialog d(IVBFileDialog::Mode::save);
        d.setTitle("Save Chipcard File").setOkButtonText("Save").setFileTypeFilter("*.crd");
        d.setDefaultEnding("crd").setFileName(dir.file("*.crd"));
        QFileDialog* shown = nullptr;
        QString asked;
        // The steps run in order type, save, answer, cancel. The answer step is reached only when
        // a question is expected. The cancel step does real work only after No, which returns to
        // the dialog.
        enum class Step
        {
            type,
            save,
            answer,
            cancel
        } step = Step::type;
        support::ModalDriver driver(
            [&]
            {
                if (!shown)
                {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible())
                            shown = fd;
                    if (!shown)
                        return false;
                }
                auto* edit = shown->findChild<QLineEdit*>("fileNameEdit");
                auto* box = shown->findChild<QDialogButtonBox*>();
                QPushButton* save = box ? box->button(QDialogButtonBox::Save) : nullptr;
                if (!edit || !save)
                    return false;
                switch (step)
                {
                case Step::type:
                    edit->setFocus();
                    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                    // The first character last: a lone "." typed first would
                    // select the folder itself in Qt's list.
                    QTest::keyClicks(edit, c.typed + 1);
                    QTest::keyClick(edit, Qt::Key_Home);
                    QTest::keyClicks(edit, QString(QChar::fromLatin1(c.typed[0])));
                    step = Step::save;
                    return false;
                case Step::save:
                    if (QWidget* popup = QApplication::activePopupWidget())
                        popup->close();
                    if (!save->isEnabled())
                        return false;
                    // When no question is expected, the driver is done as soon as the click has
                    // been queued.
                    step = c.asked ? Step::answer : Step::cancel;
                    // The question is modal: it is answered on a later tick.
                    QMetaObject::invokeMethod(
                        save, [save] { QTest::mouseClick(save, Qt::LeftButton); },
                        Qt::QueuedConnection);
                    return !c.asked;
                case Step::answer:
                {
                    // The question counts as present only once it is the active modal widget;
                    // until then this step is polled again.
                    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!question)
                        return false;
                    asked = question->text();
                    question->button(c.answer)->click();
                    step = Step::cancel;
                    // Yes completes the save. After No the next call moves on to the cancel step.
                    return c.answer == QMessageBox::Yes;
                }
                case Step::cancel:
                    // No: back in the dialog, which is then cancelled.
                    if (QApplication::activeModalWidget() != shown)
                        return false;
                    shown->reject();
                    return true;
                }
                // Every step returns inside the switch; this return only satisfies the compiler.
                return false;
            },
            [&]
            {
                // On timeout an open question is closed first, because the dialog under it cannot
                // finish while it is open.
                if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    m->reject();
                if (shown)
                    shown->reject();
            });
        const bool accepted = d.showModally();
        ASSERT_FALSE(driver.timedOut()) << "the dialog was never answered";
        // For "old" the expected text is "old.crd already exists.\nDo you want to replace it?". An
        // empty text means that no question may appear.
        const QString question =
            c.asked ? QString::fromLatin1(c.asked) + " already exists.\nDo you want to replace it?"
                    : QString();
        EXPECT_EQ(asked, question);
        // The dialog is accepted exactly for the rows that name a saved file.
        EXPECT_EQ(accepted, c.saved != nullptr);
        if (c.saved)
        {
            EXPECT_EQ(d.fileName(), dir.file(c.saved));
        }
    }
}

} // namespace
