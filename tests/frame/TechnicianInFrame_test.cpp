// The program in a technician's hands: the menu keys from every kind of
// control, Tab through the antenna container, failed card files said, long
// messages whole, the card ending on a save, number fields showing what the
// card holds, and a second program refused the port at once.
#include "FrameHarness.hpp"
#include "admin/ToolsArguments.hpp"

#include <admin/NbpAdmin.hpp>
#include <gui/INumberValidator.hpp>
#include <model/NameObject.hpp>
#include <model/ser_pb.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <parts/IVBConnection.hpp>
#include <text/IStringConv.hpp>
#include <windows/WrappedText.hpp>

#include "fixtures/PtyPair.hpp"
#include "fixtures/SimController.hpp"
#include "model/CardSamples.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace frametest;

namespace
{

// The commands the frame received, and close requests kept from closing it.
struct CommandLog : QObject
{
    std::vector<unsigned long> ids;
    int closes = 0;
    IVBConnection connection;
    explicit CommandLog(KT840Base& f)
        : connection(
              [this](const INotificationEvent& e)
              {
                  if (const unsigned long* id = e.eventDataAs<unsigned long>())
                      ids.push_back(*id);
              })
    {
        connection.attach(f, KT840Base::commandId);
        f.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        ++closes;
        event->ignore();
        return true;
    }
};

template <class T> T* child(QWidget* page, const char* name)
{
    return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Shows the page (1 to 6) and returns it.
QWidget* showPage(FrameHarness& h, int page)
{
    h.impl().notebook()->setCurrentIndex(page - 1);
    return h.impl().pageWindow(page);
}

// Each key of the accelerator table, pressed in each kind of control, sends
// its command; the control never takes it.
TEST(TechnicianInFrame, EveryKeyActsFromEveryKindOfControl)
{
    FrameHarness h(FrameHarness::portConfig("/nonexistent/port"));
    KT840Base& f = h.start();
    CommandLog log(f);
    FwInfo* info = h.impl().infoWindow();

    struct Control
    {
        const char* name;
        std::function<QWidget*()> focus; // gives the control, shown
    };
    const auto entry = [&] { return child<QLineEdit>(showPage(h, 5), "EFPos1"); };
    const auto spin = [&]
    {
        auto* s = child<QSpinBox>(showPage(h, 3), "SBPortCount");
        return s ? static_cast<QWidget*>(s) : nullptr;
    };
    const auto check = [&] { return child<QCheckBox>(showPage(h, 1), "CBPW840Present"); };
    const auto view = [&]() -> QTableView*
    {
        showPage(h, 4);
        NbpAntNbImpl& page = h.impl().page<NbpAntNb>().impl();
        page.notebook()->setCurrentIndex(0);
        return page.port(1)->impl().container()->view();
    };
    const auto cellEditor = [&]() -> QWidget*
    {
        QTableView* v = view();
        const QModelIndex cell = v->model()->index(0, 1);
        v->setCurrentIndex(cell);
        v->edit(cell);
        return v->indexWidget(cell) ? v->indexWidget(cell) : v->focusWidget();
    };
    const Control controls[] = {
        {"entry field", entry},
        {"spin box", spin},
        {"check box", check},
        {"container", [&]() -> QWidget* { return view(); }},
        {"in-place editor", cellEditor},
    };
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        unsigned long command;
    };
    const Key keys[] = {
        {Qt::Key_O, Qt::ControlModifier, KT840BaseImpl::menuOpen},
        {Qt::Key_N, Qt::ControlModifier, KT840BaseImpl::menuNew},
        {Qt::Key_S, Qt::ControlModifier, KT840BaseImpl::menuSaveAs},
        {Qt::Key_F3, Qt::NoModifier, KT840BaseImpl::menuExit},
        {Qt::Key_R, Qt::ControlModifier, KT840BaseImpl::menuReadCard},
        {Qt::Key_W, Qt::ControlModifier, KT840BaseImpl::menuWriteCard},
        {Qt::Key_E, Qt::ControlModifier, KT840BaseImpl::menuEjectCard},
        {Qt::Key_F1, Qt::NoModifier, KT840BaseImpl::menuHelp},
    };
    for (const Control& c : controls)
    {
        for (const Key& k : keys)
        {
            SCOPED_TRACE(std::string(c.name) + ", command " + std::to_string(k.command));
            info->hide();
            QApplication::setActiveWindow(&f);
            QWidget* control = c.focus();
            ASSERT_NE(control, nullptr);
            control->setFocus();
            ASSERT_TRUE(control->hasFocus());
            const QString before =
                qobject_cast<QLineEdit*>(control) ? qobject_cast<QLineEdit*>(control)->text() : "";
            log.ids.clear();
            QTest::keyClick(control, k.key, k.modifiers);
            EXPECT_EQ(log.ids, std::vector<unsigned long>{W + k.command});
            auto* field = qobject_cast<QLineEdit*>(control);
            if (field && k.command != KT840BaseImpl::menuNew)
            {
                EXPECT_EQ(field->text(), before); // the key was not typed
            }
            // A transfer that cannot open its port ends at once.
            QTRY_VERIFY_WITH_TIMEOUT(h.item(KT840BaseImpl::menuReadCard)->isEnabled(), 10000);
        }
    }
    EXPECT_EQ(log.closes, 5); // F3 once from each control
    EXPECT_EQ(h.opened.size(), 5u);
}

// Tab walks into the container and on to "High byte..." (Shift+Tab back);
// the arrows move between its cells, and an edit in place is left by Tab too.
TEST(TechnicianInFrame, TabPassesThroughTheAntennaContainer)
{
    FrameHarness h;
    KT840Base& f = h.start();
    showPage(h, 4);
    PoAntNamesImpl& port = h.impl().page<NbpAntNb>().impl().port(1)->impl();
    QTableView* view = port.container()->view();
    QPushButton* high = port.highByteButton();
    ASSERT_GT(view->model()->rowCount(), 1);

    QApplication::setActiveWindow(&f);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex().column(), 1);

    // Forward from the container, within a few presses, to the button.
    int presses = 0;
    for (; presses < 10 && !high->hasFocus(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(high->hasFocus()) << "after " << presses << " presses";
    for (int back = 0; back < 10 && !view->hasFocus(); ++back)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(view->hasFocus());

    // Editing a name in place: Tab takes the edit and leaves the container.
    const QModelIndex cell = view->model()->index(0, 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Beam");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(view->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), view);
    EXPECT_EQ(cell.data().toString().trimmed(), "Beam");
}

// Every key of the frame typed in the antenna list's in-place editor takes
// the edit first, as Tab does: the row and its entry hold the edited name
// when the command acts, and a written card carries it to the controller.
TEST(TechnicianInFrame, EveryFrameKeyKeepsTheInPlaceEdit)
{
    fixtures::PtyPair pty;
    fixtures::SimController sim{pty};
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    FrameHarness h(FrameHarness::portConfig(pty.slavePath()));
    KT840Base& f = h.start();
    CommandLog log(f);
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        unsigned long command;
        bool newCard; // the key brings another card, and with it another list
    };
    const Key keys[] = {
        {Qt::Key_W, Qt::ControlModifier, KT840BaseImpl::menuWriteCard, false},
        {Qt::Key_S, Qt::ControlModifier, KT840BaseImpl::menuSaveAs, false},
        {Qt::Key_F3, Qt::NoModifier, KT840BaseImpl::menuExit, false},
        {Qt::Key_E, Qt::ControlModifier, KT840BaseImpl::menuEjectCard, false},
        {Qt::Key_F1, Qt::NoModifier, KT840BaseImpl::menuHelp, false},
        {Qt::Key_O, Qt::ControlModifier, KT840BaseImpl::menuOpen, true},
        {Qt::Key_R, Qt::ControlModifier, KT840BaseImpl::menuReadCard, true},
        {Qt::Key_N, Qt::ControlModifier, KT840BaseImpl::menuNew, true},
    };
    h.dialogAnswer = h.dir.file("kept.crd");
    for (const Key& k : keys)
    {
        const std::string name = "Edit " + std::to_string(k.command);
        SCOPED_TRACE(name);
        showPage(h, 4);
        NbpAntNbImpl& page = h.impl().page<NbpAntNb>().impl();
        page.notebook()->setCurrentIndex(0);
        QTableView* view = page.port(1)->impl().container()->view();
        QApplication::setActiveWindow(&f);
        const QModelIndex cell = view->model()->index(0, 1);
        ASSERT_FALSE(h.model().antList(1)->empty());
        const AntEntryPtr held = h.model().antList(1)->front(); // outlives a new list
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromStdString(name));
        log.ids.clear();
        QTest::keyClick(editor, k.key, k.modifiers);
        EXPECT_EQ(log.ids, std::vector<unsigned long>{W + k.command});
        EXPECT_EQ(held->longName(), name);
        if (!k.newCard)
        {
            EXPECT_EQ(cell.data().toString().toStdString(), name);
        }
        QTRY_VERIFY_WITH_TIMEOUT(h.item(KT840BaseImpl::menuReadCard)->isEnabled(), 30000);
        if (k.command == KT840BaseImpl::menuWriteCard)
        {
            const auto received = sim.received();
            const std::size_t slot = samples::nameSlot(1, 0);
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(received.data()) + slot, name.size()),
                name);
        }
        if (k.command == KT840BaseImpl::menuSaveAs)
        {
            EXPECT_EQ(h.dir.read("kept.crd").substr(samples::nameSlot(1, 0), name.size()), name);
        }
    }
}

// A file that is not a card loads nothing and says so, in the form of the
// other failures; the old card stays.
TEST(TechnicianInFrame, AFileThatIsNotACardIsReported)
{
    FrameHarness h;
    h.start();
    KT840TypeLogic& m = h.model();
    FwInfo* info = h.impl().infoWindow();
    const std::string card = std::string(
        reinterpret_cast<const char*>(samples::sealed(samples::distinctCard()).data()), 2048);
    h.dir.write("random.crd", std::string(2048, '\x5a'));
    h.dir.write("empty.crd", "");
    h.dir.write("short.crd", card.substr(0, 1000));
    const std::string names[] = {h.dir.file("random.crd"), h.dir.file("empty.crd"),
                                 h.dir.file("short.crd"), h.dir.file("missing.crd"),
                                 h.dir.path().string()};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        info->hide();
        m.setCalRot1Pos0(17);
        h.dialogAnswer = name;
        h.key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(m.calRot1Pos0(), 17);
        EXPECT_TRUE(info->isVisible());
        EXPECT_EQ(info->getSTWaitText(), "Open FAILED can't read " + name);
        EXPECT_EQ(m.readFile(), name); // the next Open starts there
    }
    // A card loads without a word.
    info->hide();
    h.dir.write("good.crd", card);
    h.dialogAnswer = h.dir.file("good.crd");
    h.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m.portCount(), 3);
    EXPECT_FALSE(info->isVisible());
}

// A long failure text shows whole: the window widens up to the screen and
// then wraps, its OK button below the text, centred over the frame.
TEST(TechnicianInFrame, ALongMessageShowsWhole)
{
    const std::string port =
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-of-a-long-named-adapter";
    FrameHarness h(FrameHarness::portConfig(port));
    KT840Base& f = h.start();
    FwInfo* info = h.impl().infoWindow();
    auto* text = info->findChild<QLabel*>("STWaitText");
    auto* ok = info->findChild<QPushButton*>("PBOKButton");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ok, nullptr);
    const int screenWidth = f.screen()->availableGeometry().width();

    const std::string folder = h.dir.file(std::string(60, 'd'));
    const std::string texts[] = {
        "Eject FAILED can't open " + port,
        "Save FAILED can't write " + folder + "/" + std::string(150, 'n') + "/site1.crd",
    };
    for (const std::string& message : texts)
    {
        SCOPED_TRACE(message.size());
        info->hide();
        if (message.rfind("Eject", 0) == 0)
            h.key(Qt::Key_E, Qt::ControlModifier);
        else
            h.model().setWriteFile(message.substr(std::string("Save FAILED can't write ").size()));
        ASSERT_TRUE(info->isVisible());
        ASSERT_EQ(info->getSTWaitText(), message);
        // Wide enough, or as wide as the screen with the lines it needs.
        const QFontMetrics metrics(text->font());
        const int lines = WrappedText::lineCount(text->text(), text->font(), text->width());
        EXPECT_GE(text->height(), lines * metrics.lineSpacing());
        if (lines == 1)
            EXPECT_GE(text->width(), metrics.horizontalAdvance(text->text()));
        else
            EXPECT_GE(info->frameGeometry().width(), screenWidth - 40);
        EXPECT_LE(info->frameGeometry().width(), screenWidth);
        EXPECT_TRUE(info->rect().contains(text->geometry()));
        EXPECT_GE(ok->y(), text->geometry().bottom());
        EXPECT_TRUE(info->rect().contains(ok->geometry()));
        // Centred over the frame, within a pixel of rounding more than before.
        const QPoint offCentre = info->frameGeometry().center() - f.frameGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 6);
    }
    // A short text brings back the designed window.
    info->hide();
    h.model().setErrorText("Transfer FAILED !");
    EXPECT_EQ(info->size(), QSize(380, 120 - IFrameWindow::titleBarHeight));
    EXPECT_EQ(text->geometry(), QRect(17, 17, 340, 30));
    EXPECT_EQ(ok->geometry(), QRect(167, 56, 39, 25));
}

// "Save As" adds ".crd" to a name without an ending; Open lists all files too.
TEST(TechnicianInFrame, SaveAsAddsTheCardEnding)
{
    FrameHarness h;
    h.start();
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"site1", "site1.crd"},
        {"site1.bin", "site1.bin"},
        {"site2.crd", "site2.crd"},
        {"v1.2/site3", "v1.2/site3.crd"},
    };
    std::filesystem::create_directory(h.dir.path() / "v1.2");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        h.dialogAnswer = h.dir.file(c.typed);
        h.key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(h.model().writeFile(), h.dir.file(c.saved));
        EXPECT_TRUE(std::filesystem::exists(h.dir.file(c.saved)));
    }
    EXPECT_FALSE(std::filesystem::exists(h.dir.file("site1")));
    h.dialogAnswer.reset();
    h.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(h.impl().openDialog()->fileTypeFilter(), "*.crd;;All files (*)");
    EXPECT_EQ(h.impl().saveDialog()->fileTypeFilter(), "*.crd");
}

// Every number field of pages 3 to 6 (the names and titles are texts): a text that is not one whole
// number is refused and the field shows the stored value again once the
// edit is taken; a whole one shows as the card holds it.
TEST(TechnicianInFrame, NumberFieldsShowWhatTheCardHolds)
{
    FrameHarness h;
    h.start();
    std::vector<QLineEdit*> fields;
    std::vector<QSpinBox*> spins;
    for (int page : {3, 4, 5, 6})
    {
        QWidget* p = showPage(h, page);
        ASSERT_NE(p, nullptr);
        if (page == 5)
            for (int tab = 0; tab < 3; ++tab)
                p->findChild<QTabWidget*>()->setCurrentIndex(tab);
        for (QLineEdit* e : p->findChildren<QLineEdit*>())
            if (page != 4 && !e->objectName().startsWith("EFTitle") &&
                !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
                fields.push_back(e);
        for (QSpinBox* spin : p->findChildren<QSpinBox*>())
            if (spin->isEnabled()) // a disabled one takes no keys
                spins.push_back(spin);
    }
    ASSERT_GT(fields.size(), 40u);
    ASSERT_GT(spins.size(), 4u);
    h.model().encodeImage();
    const CardImage before = h.model().records();
    for (QLineEdit* field : fields)
    {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString stored = field->text();
        for (const char* typed : {"90,5", "12,5abc", "zz", "-", "0x"})
        {
            field->setText(QString::fromLatin1(typed));
            emit field->editingFinished();
            EXPECT_EQ(field->text(), stored) << typed;
        }
        field->setText(" 7 ");
        emit field->editingFinished();
        EXPECT_EQ(field->text(), "7");
        field->setText(stored);
    }
    // A spin box refuses such a text by itself, as Enter shows.
    for (QSpinBox* spin : spins)
    {
        SCOPED_TRACE(spin->objectName().toStdString());
        const QString stored = spin->text();
        spin->findChild<QLineEdit*>()->setText("90,5");
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(spin->text(), stored);
    }
    h.model().encodeImage();
    EXPECT_EQ(h.model().records(), before);

    // The integers read whole.
    QWidget* calibration = showPage(h, 5);
    auto* pos1 = child<QLineEdit>(calibration, "EFPos1");
    auto* park = child<QLineEdit>(calibration, "EFPosPark");
    pos1->setText("12abc");
    emit pos1->editingFinished();
    EXPECT_EQ(pos1->text().toStdString(), std::to_string(h.model().calRot1Pos0()));
    // A park text beyond a float is refused as well: nothing is stored.
    for (const char* typed : {"1e400", "-1e400", "1e39", "-3.5e38"})
    {
        SCOPED_TRACE(typed);
        const float stored = h.model().calRot1Park();
        park->setText(QString::fromLatin1(typed));
        emit park->editingFinished();
        EXPECT_EQ(h.model().calRot1Park(), stored);
        EXPECT_EQ(park->text().toStdString(), IStringConv::fromFloat(stored));
    }
    park->setText("90.5");
    EXPECT_EQ(h.model().calRot1Park(), 90.5f);
    park->setText("90,5");
    emit park->editingFinished();
    EXPECT_EQ(park->text(), "90.5");
    EXPECT_EQ(h.model().calRot1Park(), 90.5f);
}

// Every 16-bit field of the program (calibration positions, administrator
// values) refuses the key that would take it beyond the field, and a pasted
// number beyond it: the field shows what the card holds, Return changes
// nothing it shows.
TEST(TechnicianInFrame, SixteenBitFieldsRefuseKeysBeyondThem)
{
    ToolsArguments args({"kt840crd", KT_ADMIN_SWITCH});
    FrameHarness h;
    KT840Base& f = h.start();
    std::vector<QLineEdit*> fields;
    for (int page : {5, 6})
    {
        QWidget* p = showPage(h, page);
        ASSERT_NE(p, nullptr);
        for (QTabWidget* tabs : p->findChildren<QTabWidget*>())
            for (int tab = 0; tab < tabs->count(); ++tab)
                tabs->setCurrentIndex(tab);
        for (QLineEdit* e : p->findChildren<QLineEdit*>())
        {
            const INumberValidator* rule = INumberValidator::of(e);
            if (rule && rule->takes("32767") && rule->takes("-32768") && !rule->takes("32768"))
                fields.push_back(e);
        }
    }
    ASSERT_GT(fields.size(), 30u);
    QApplication::setActiveWindow(&f);
    for (QLineEdit* field : fields)
    {
        SCOPED_TRACE(field->objectName().toStdString());
        // Its tab shown, in every notebook around it.
        for (QWidget* w = field; w->parentWidget(); w = w->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                    tabs->setCurrentWidget(w);
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        for (const char* typed : {"40000", "32768", "-40000", "-32769"})
        {
            field->selectAll();
            QTest::keyClicks(field, typed);
            const QString shown = field->text();
            EXPECT_FALSE(shown.isEmpty()) << typed;
            EXPECT_TRUE(QString::fromLatin1(typed).startsWith(shown)) << typed;
            QTest::keyClick(field, Qt::Key_Return); // shows the stored value
            EXPECT_EQ(field->text(), shown) << typed;
        }
        const QString shown = field->text();
        QApplication::clipboard()->setText("40000");
        field->selectAll();
        field->paste();
        EXPECT_EQ(field->text(), shown);
    }
}

// Return in every spin button of page 3 leaves an opened card as it was,
// though the card's port count and channels lie beyond the spin buttons.
TEST(TechnicianInFrame, ReturnInASpinButtonKeepsTheOpenedCard)
{
    FrameHarness h;
    KT840Base& f = h.start();
    CardImage card = samples::distinctCard();
    card.put16(card::kCfgPortCount, 0);
    card.putU8(card::kCfgPortChannelLow, 2);
    card.putU8(card::kCfgPortChannelHigh + card::kCfgPortStride, 255);
    const CardImage sealed = samples::sealed(card);
    h.dir.write("odd.crd", std::string(reinterpret_cast<const char*>(sealed.data()), 2048));
    h.dialogAnswer = h.dir.file("odd.crd");
    h.key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(h.model().portCount(), 0);
    QWidget* page = showPage(h, 3);
    h.dialogAnswer = h.dir.file("before.crd");
    h.key(Qt::Key_S, Qt::ControlModifier);
    const CardImage before = h.model().records();
    EXPECT_EQ(before.getU16(card::kCfgPortCount), 0);
    EXPECT_EQ(before.getU8(card::kCfgPortChannelLow), 2);
    QApplication::setActiveWindow(&f);
    const QList<QSpinBox*> spins = page->findChildren<QSpinBox*>();
    ASSERT_EQ(spins.size(), 9);
    for (QSpinBox* spin : spins)
    {
        SCOPED_TRACE(spin->objectName().toStdString());
        ASSERT_TRUE(spin->isEnabled());
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Return);
    }
    h.dialogAnswer = h.dir.file("after.crd");
    h.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(h.model().records(), before);
    EXPECT_TRUE(h.dir.read("after.crd") == h.dir.read("before.crd"));
}

// Two programs on one port: the one that opened it first reads its card;
// the other is refused at once and says so.
TEST(TechnicianInFrame, ASecondProgramIsRefusedThePortAtOnce)
{
    fixtures::PtyPair pty;
    fixtures::SimController sim{pty};
    sim.setImage(samples::sealed(samples::distinctCard()).data());
    FrameHarness h(FrameHarness::portConfig(pty.slavePath()));
    h.start();
    FwInfo* info = h.impl().infoWindow();

    int opened[2];
    int go[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0)
    {
        // The first program: opens the port, says so, and reads the card
        // once told to, the port held open all the while.
        ::close(opened[0]);
        ::close(go[1]);
        uint32_t handle = 0;
        if (!ser_pb_init(pty.slavePath().c_str(), &handle))
            ::_exit(2);
        char c = 0;
        if (::write(opened[1], "o", 1) != 1 || ::read(go[0], &c, 1) != 1)
            ::_exit(4);
        unsigned char image[8][256];
        IStandardNotifier notifier;
        std::string status;
        const int read = ser_pb_rx_crd(handle, image, &notifier,
                                       INotificationEvent(&notifier, "progress"), status);
        ser_pb_term(handle);
        ::_exit(read == 1 && status == "Block OK Nr:7" ? 0 : 3);
    }
    ::close(opened[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(opened[0], &byte, 1), 1);
    ::close(opened[0]);

    // The second program, while the first holds the port.
    h.key(Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(info->isVisible(), 10000);
    EXPECT_EQ(info->getSTWaitText(), "Transfer FAILED can't open " + pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(h.item(KT840BaseImpl::menuReadCard)->isEnabled(), 10000);
    EXPECT_FALSE(h.impl().waitWindow() && h.impl().waitWindow()->isVisible());

    // The first one's read then goes on to its end.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first program's read did not go on";
}

} // namespace
