/*
 * Tests a part that shows a list of antenna entries in a six-column table and edits the selected
 * entry through two name fields, two mask buttons that open bit selector windows, a count spin box
 * and an update button. Each test builds a Port, which holds a shown top-level widget with the
 * part on it and a list of four entries, and reaches the controls through the part's impl
 * accessors. Clicking a row selects an entry. The name fields, the in-place editors and the mask
 * windows then write into that entry, and EventLog instances count the notifications that the
 * entries and the part send. Deferred deletions are flushed before mask windows are counted and
 * when a Port ends, so objects queued for deletion are gone by then.
 */
#include <gui/INumericSpinButton.hpp>
#include <gui/IWindow.hpp>
#include <model/NameObject.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <pages/PoAntNamesItemModel.hpp>
#include <text/IStringConv.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include "PageTestSupport.hpp"
#include "fixtures/EventLog.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The part's identifier. Each control's identifier is this plus its k; for example, the high-byte
// mask window is w + 13.
constexpr unsigned long w = 15003;

// A list of `count` entries "S<n>" / "Antenna <n>", numbered from 0, with
// the masks of a new antenna (AND 0xff, OR 0x00).
AntListPtr makeList(int count, const std::string& prefix = "")
{
    auto list = std::make_shared<AntList>();
    for (int i = 0; i < count; ++i)
    {
        auto e = std::make_shared<NameObject>();
        // A notifier sends nothing until it is enabled (see the notifier tests), so without this
        // line the EventLogs on entries would record no events.
        e->enableNotification();
        e->setNr(i);
        // The prefix tells a later list from the first one: makeList(5, "N") gives "NS2" and
        // "NAntenna 2" for entry 2.
        e->setShortName(prefix + "S" + std::to_string(i));
        e->setLongName(prefix + "Antenna " + std::to_string(i));
        e->setAndMask1(0xff);
        e->setOrMask1(0x00);
        e->setAndMask2(0xff);
        e->setOrMask2(0x00);
        list->push_back(e);
    }
    return list;
}

void flushDeletes()
{
    // Delivers pending DeferredDelete events for every object. With no running event loop in these
    // tests, this is what destroys objects queued by deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the visible bit selector windows among the top-level widgets. Deletions are flushed
// first, so a window that was closed and queued for deletion is no longer listed.
int openMaskWindows()
{
    flushDeletes();
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<FwBitSelector*>(top) && top->isVisible())
            ++n;
    return n;
}

// A port part in a window of its own, showing a list of four antennas.
struct Port
{
    QWidget top;
    // Owned by top as its child, so it is destroyed with top and is never deleted here.
    PoAntNames* part;
    // Built by its default initializer before the constructor body runs, so the list exists when
    // it is handed to the part.
    AntListPtr list = makeList(4);

    // The part is created, enabled and initialized before it gets the list, and the window is
    // shown last, after the part has its content.
    Port()
    {
        top.resize(800, 250);
        part = new PoAntNames(w, &top, &top, PoAntNames::defaultFramingSpec());
        part->enableNotification();
        part->initializePart();
        part->setVBCCAntNamesItems(list);
        top.show();
    }
    // Runs queued deletions while top and the part still exist, so nothing scheduled by a test is
    // left behind when top destroys its children.
    ~Port() { flushDeletes(); }

    PoAntNamesImpl& impl() const { return part->impl(); }
    PoAntNamesContainer& container() const { return *impl().container(); }
    QLineEdit* longField() const { return impl().longNameField(); }
    QLineEdit* shortField() const { return impl().shortNameField(); }
    // at() throws std::out_of_range for an index outside the list, so a wrong row fails loudly.
    NameObject& entry(int i) const { return *list->at(static_cast<std::size_t>(i)); }
    std::string cell(int row, int column) const
    {
        // data() with no role reads Qt::DisplayRole, which is the text the table shows.
        return container().model()->index(row, column).data().toString().toStdString();
    }
    // The in-place editor of one cell, opened.
    QLineEdit* editInPlace(int row, int column) const
    {
        QTableView* view = container().view();
        const QModelIndex cell = container().model()->index(row, column);
        view->setCurrentIndex(cell);
        view->edit(cell);
        return view->viewport()->findChild<QLineEdit*>();
    }
    void clickRow(int row) const
    {
        QTableView* view = container().view();
        // Clicks the centre of the long-name cell with a real mouse event, so the row is selected
        // through the view's own selection handling.
        const QRect r = view->visualRect(container().model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
};

TEST(PoAntNames, ControlsCarryTheirTextsIdentifiersAndPlaces)
{
    Port p;
    // Eleven rows with k from 1 to 11. The mask windows, such as w + 13, are top-level windows
    // rather than children, so they have no row here.
    const pagetest::ControlRow rows[] = {
        {"STAntCount", 1, {10, 14, 69, 16}, "Ant. Count:", 0},
        {"STShort", 2, {41, 63, 38, 16}, "Short:", 0},
        {"STLong", 3, {43, 38, 36, 16}, "Long:", 0},
        {"STMask", 4, {41, 89, 38, 16}, "Mask:", 0},
        {"NSBAntCount", 5, {85, 10, 45, 25}, nullptr, 0},
        {"EFLongName", 6, {85, 35, 110, 23}, nullptr, 0},
        {"EFShortName", 7, {85, 60, 80, 23}, nullptr, 0},
        {"PBBitsL", 8, {85, 115, 110, 25}, "Low byte...", 0},
        {"PBUpdate", 9, {85, 145, 110, 26}, "Com. changes", 0},
        {"VBCCAntNames", 10, {205, 10, 525, 161}, nullptr, 0},
        {"PBBitsH", 11, {85, 85, 110, 25}, "High byte...", 0},
    };
    pagetest::expectLayout(p.part, w, rows);
    EXPECT_EQ(p.container().title(), "Antena Names");
    // A named monospace face that the machine has, not a fallback.
    const QFontInfo used(p.container().view()->font());
    EXPECT_EQ(used.family(), "Liberation Mono");
    EXPECT_TRUE(used.fixedPitch());
    EXPECT_EQ(p.container().font().pointSize(), 9);
    // Columns 2 and 3 hold the AND mask and columns 4 and 5 the OR mask, high byte first (see the
    // next test), so only the first column of each pair has a heading.
    const char* headings[] = {"Short", "Long", "And", "", "Or", ""};
    const int widths[] = {80, 120, 40, 40, 40, 40};
    QTableView* view = p.container().view();
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString().toStdString(),
                  headings[c]);
        EXPECT_EQ(view->columnWidth(c), widths[c]);
    }
}

TEST(PoAntNames, RowsShowNamesAndMasksHighByteFirst)
{
    Port p;
    // The high byte (mask 2) and the low byte (mask 1) get different values, so the column order
    // shows: column 2 must read 0x0f and column 3 must read 0x3c.
    p.entry(1).setAndMask2(0x0f);
    p.entry(1).setAndMask1(0x3c);
    p.entry(1).setOrMask2(0x30);
    p.entry(1).setOrMask1(0x01);
    ASSERT_EQ(p.container().rowCount(), 4);
    EXPECT_EQ(p.cell(1, 0), "S1");
    EXPECT_EQ(p.cell(1, 1), "Antenna 1");
    EXPECT_EQ(p.cell(1, 2), IStringConv::hexText(0x0f));
    EXPECT_EQ(p.cell(1, 3), IStringConv::hexText(0x3c));
    EXPECT_EQ(p.cell(1, 4), IStringConv::hexText(0x30));
    EXPECT_EQ(p.cell(1, 5), IStringConv::hexText(0x01));
    // Mask cells cannot be edited in the table; the masks change only through the bit selector
    // windows.
    const auto flags = p.container().model()->flags(p.container().model()->index(1, 2));
    EXPECT_FALSE(flags & Qt::ItemIsEditable);
}

TEST(PoAntNames, TypingIntoTheNameFieldsRenamesTheSelectedEntryAtOnce)
{
    Port p;
    p.clickRow(2);
    ASSERT_EQ(p.part->getNameObject(), &p.entry(2));
    EXPECT_EQ(p.longField()->text(), "Antenna 2");
    EXPECT_EQ(p.shortField()->text(), "S2");

    // The log is attached after the click, so it counts only the events from typing.
    EventLog log(p.entry(2));
    // Moves the cursor to the end without selecting anything, so the typed "x" is appended rather
    // than replacing the text.
    p.longField()->end(false);
    QTest::keyClicks(p.longField(), "x");
    EXPECT_EQ(p.entry(2).longName(), "Antenna 2x");
    // title2 follows the long name with " high"; it is the title the high-byte mask window shows
    // (see the window test).
    EXPECT_EQ(p.entry(2).title2(), "Antenna 2x high");
    EXPECT_EQ(p.cell(2, 1), "Antenna 2x");
    p.shortField()->selectAll();
    QTest::keyClicks(p.shortField(), "Yagi");
    EXPECT_EQ(p.entry(2).shortName(), "Yagi");
    EXPECT_EQ(p.cell(2, 0), "Yagi");
    // One event per keystroke; the fields never write an echo back.
    EXPECT_EQ(log.count(NameObject::longNameId), 1u);
    // Four keystrokes, "Y", "a", "g" and "i", give four events. The first one replaces the
    // selected "S2".
    EXPECT_EQ(log.count(NameObject::shortNameId), 4u);
    EXPECT_EQ(p.entry(1).longName(), "Antenna 1");
}

TEST(PoAntNames, NameFieldsStopTypingAtTheirLimitsButShowLongerNamesWhole)
{
    Port p;
    p.clickRow(0);
    p.longField()->selectAll();
    QTest::keyClicks(p.longField(), "ABCDEFGHIJKLMNOPQRST");
    // The long field keeps 16 characters: of the 20 typed, "QRST" are refused.
    EXPECT_EQ(p.entry(0).longName(), "ABCDEFGHIJKLMNOP");
    p.shortField()->selectAll();
    QTest::keyClicks(p.shortField(), "1234567890");
    // The short field keeps 6 characters.
    EXPECT_EQ(p.entry(0).shortName(), "123456");

    // A longer name from elsewhere is shown whole and not cut; it can be
    // shortened but not grow.
    p.entry(1).setLongName("A name of twenty ch");
    p.clickRow(1);
    EXPECT_EQ(p.longField()->text(), "A name of twenty ch");
    p.longField()->end(false);
    QTest::keyClicks(p.longField(), "x");
    // At 19 characters, the appended "x" is refused.
    EXPECT_EQ(p.entry(1).longName(), "A name of twenty ch");
    QTest::keyClick(p.longField(), Qt::Key_Backspace);
    QTest::keyClicks(p.longField(), "yz");
    // Backspace brings the name to 18 characters. That is still over 16, so "yz" is refused as
    // well.
    EXPECT_EQ(p.entry(1).longName(), "A name of twenty c");
    p.longField()->selectAll();
    QTest::keyClicks(p.longField(), "ABCDEFGHIJKLMNOPQRST");
    // Typing over the whole selection gives the usual 16-character limit again.
    EXPECT_EQ(p.entry(1).longName(), "ABCDEFGHIJKLMNOP");
}

TEST(PoAntNames, NamesAreEditedInPlaceWithinTheirLimits)
{
    Port p;
    QLineEdit* editor = p.editInPlace(3, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "S3");
    editor->selectAll();
    // The in-place short-name editor has the field's limit of 6: "LongerThanSix" is kept as
    // "Longer".
    QTest::keyClicks(editor, "LongerThanSix");
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the edit. Processing events lets the view finish closing the editor before
    // the entry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.entry(3).shortName(), "Longer");
    EXPECT_EQ(p.cell(3, 0), "Longer");
    // The model's write-back leaves the numeric masks alone.
    EXPECT_EQ(p.entry(3).andMask1(), 0xff);
}

// Types `text` into `w` key by key, as a keyboard layout that has the
// characters would (QTest's own typing knows ASCII only).
void type(QWidget* w, const QString& text)
{
    for (QChar c : text)
    {
        // Each character goes in as a press and a release with Key_unknown and that character as
        // the event text, so the line edit inserts the text as given.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A name shows what the card stores: characters that the card's single-byte
// text cannot hold are refused, typed or pasted, in the fields and in place.
TEST(PoAntNames, NamesTakeOnlyCharactersTheCardHolds)
{
    Port p;
    p.clickRow(1);
    p.longField()->end(false);
    // U+20AC (the euro sign) is outside Latin-1 and is dropped. U+00E4 fits and is stored as the
    // single byte 0xE4, so the field gains "äz".
    type(p.longField(), QString::fromUtf8("\u20ac\u00e4z"));
    EXPECT_EQ(p.longField()->text(), QString::fromUtf8("Antenna 1\u00e4z"));
    EXPECT_EQ(p.entry(1).longName(), "Antenna 1\xE4z");
    EXPECT_EQ(p.cell(1, 1), "Antenna 1\u00e4z");

    p.shortField()->selectAll();
    QApplication::clipboard()->setText(QString::fromUtf8("\u03a91\u20ac2\u00df"));
    // The clipboard holds U+03A9, "1", U+20AC, "2" and U+00DF. The two characters outside Latin-1
    // are dropped, which leaves "12ß".
    p.shortField()->paste();
    EXPECT_EQ(p.shortField()->text(), QString::fromUtf8("12\u00df"));
    EXPECT_EQ(p.entry(1).shortName(), "12\xDF");
    QApplication::clipboard()->setText(QString::fromUtf8("\u20ac"));
    // A paste made only of refused characters inserts nothing, so the entry keeps "12\xDF".
    p.shortField()->paste();
    EXPECT_EQ(p.entry(1).shortName(), "12\xDF");

    QLineEdit* editor = p.editInPlace(3, 1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // The typed euro sign is refused and only "x" replaces the selection. The paste then adds "y"
    // and "é" but not the euro sign.
    type(editor, QString::fromUtf8("\u20acx"));
    QApplication::clipboard()->setText(QString::fromUtf8("y\u20ac\u00e9"));
    editor->paste();
    EXPECT_EQ(editor->text(), QString::fromUtf8("xy\u00e9"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.entry(3).longName(), "xy\xE9");
}

TEST(PoAntNames, WithoutASelectedEntryNothingIsEditedAndNoMaskWindowOpens)
{
    Port p;
    // No row has been clicked, so no entry is selected.
    QTest::keyClicks(p.longField(), "abc");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.entry(i).longName(), "Antenna " + std::to_string(i));
    p.impl().lowByteButton()->click();
    p.impl().highByteButton()->click();
    // maskWindow(1) is the low-byte window and maskWindow(2) the high-byte window, as their titles
    // in the next tests show.
    EXPECT_EQ(p.impl().maskWindow(1), nullptr);
    EXPECT_EQ(p.impl().maskWindow(2), nullptr);
    EXPECT_EQ(openMaskWindows(), 0);
}

TEST(PoAntNames, HighByteOkWritesAndThenOrAndClosesTheWindow)
{
    Port p;
    p.clickRow(1);
    p.impl().highByteButton()->click();
    FwBitSelector* window = p.impl().maskWindow(2);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Antenna 1 high");
    EXPECT_EQ(IWindow::id(window), w + 13);
    // A new entry's AND mask is 0xff (see makeList), and the window opens with that value.
    EXPECT_EQ(window->getBitSelectorAndMask(), 0xff);
    // Centred over the window the part sits in, within the rounding of the
    // centring.
    const QRect frame = IWindow::rectangle(window);
    const QRect main = IWindow::rectangle(&p.top);
    // A tolerance of 3 pixels for the rounding of the centring.
    EXPECT_LE(std::abs(frame.center().x() - main.center().x()), 3);
    EXPECT_LE(std::abs(frame.center().y() - main.center().y()), 3);

    // 15 and 48 are 0x0f and 0x30, the values the cells show in hex below.
    window->setBitSelectorAndMask(15);
    window->setBitSelectorOrMask(48);
    // Attached after the window's values are set, so the log holds only what OK writes.
    EventLog log(p.entry(1));
    window->impl().okButton()->click();
    EXPECT_EQ(p.entry(1).andMask2(), 15);
    EXPECT_EQ(p.entry(1).orMask2(), 48);
    EXPECT_EQ(p.entry(1).andMask1(), 0xff);
    // OK writes the AND mask first and the OR mask last. Other events may come between them, so
    // only the first and last entries of the log are checked.
    ASSERT_GE(log.ids.size(), 2u);
    EXPECT_EQ(log.ids.front(), NameObject::andMask2TextId);
    EXPECT_EQ(log.ids.back(), NameObject::orMask2Id);
    EXPECT_EQ(p.cell(1, 2), IStringConv::hexText(15));
    EXPECT_EQ(p.cell(1, 4), IStringConv::hexText(48));
    // OK also closes the window, and the part then drops its pointer to it.
    EXPECT_EQ(openMaskWindows(), 0);
    EXPECT_EQ(p.impl().maskWindow(2), nullptr);
}

TEST(PoAntNames, CancelAndTheCloseBoxChangeNothing)
{
    Port p;
    p.clickRow(0);
    // The same steps run twice, once leaving through Cancel and once through the window's close
    // box.
    for (bool useCloseBox : {false, true})
    {
        SCOPED_TRACE(useCloseBox);
        p.impl().lowByteButton()->click();
        FwBitSelector* window = p.impl().maskWindow(1);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Antenna 0 low");
        window->impl().useBox(2)->click();
        // Clicking box 2 clears bit 2 of the AND mask: 0xff minus 0x04 gives 0xfb.
        EXPECT_EQ(window->getBitSelectorAndMask(), 0xfb);
        if (useCloseBox)
            window->close();
        else
            window->impl().cancelButton()->click();
        EXPECT_EQ(openMaskWindows(), 0);
        EXPECT_EQ(p.entry(0).andMask1(), 0xff);
        EXPECT_EQ(p.entry(0).orMask1(), 0x00);
    }
    // Opened again, it shows the entry's old masks.
    p.impl().lowByteButton()->click();
    // Box 2 is unchecked again, as it was before the click that made 0xfb, so the new window read
    // its masks from the entry.
    EXPECT_FALSE(p.impl().maskWindow(1)->impl().useBox(2)->isChecked());
}

TEST(PoAntNames, ASecondPressReplacesTheOpenMaskWindow)
{
    Port p;
    p.clickRow(0);
    p.impl().lowByteButton()->click();
    // QPointer becomes null once the window it tracks is destroyed.
    QPointer<FwBitSelector> first = p.impl().maskWindow(1);
    p.impl().lowByteButton()->click();
    FwBitSelector* second = p.impl().maskWindow(1);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(openMaskWindows(), 1);
    // This check comes after openMaskWindows, whose flush destroys the first window that the
    // second press queued for deletion.
    EXPECT_TRUE(first.isNull());
    // The low and the high byte each have a window of their own.
    p.impl().highByteButton()->click();
    EXPECT_EQ(openMaskWindows(), 2);
}

TEST(PoAntNames, OkWritesIntoTheEntrySelectedWhenItIsPressed)
{
    Port p;
    p.clickRow(0);
    p.impl().lowByteButton()->click();
    FwBitSelector* window = p.impl().maskWindow(1);
    window->setBitSelectorAndMask(0x0f);
    // The selection changes while the window is still open.
    p.clickRow(3);
    window->impl().okButton()->click();
    // OK writes into row 3, the entry selected at the moment it is pressed, and not into row 0,
    // where the window was opened.
    EXPECT_EQ(p.entry(3).andMask1(), 0x0f);
    EXPECT_EQ(p.entry(0).andMask1(), 0xff);
}

TEST(PoAntNames, ANewListEndsTheEditingOfEntriesNoLongerShown)
{
    Port p;
    p.clickRow(2);
    ASSERT_EQ(p.part->getNameObject(), &p.entry(2));

    // The selected row still exists: its entry of the new list is edited.
    AntListPtr five = makeList(5, "N");
    // The list of five still has a row 2, so the selection moves to the new list's entry 2.
    p.part->setVBCCAntNamesItems(five);
    EXPECT_EQ(p.part->getNameObject(), five->at(2).get());
    EXPECT_EQ(p.longField()->text(), "NAntenna 2");
    p.longField()->end(false);
    QTest::keyClicks(p.longField(), "!");
    EXPECT_EQ(five->at(2)->longName(), "NAntenna 2!");
    // The old list's entry 2 is left as it was.
    EXPECT_EQ(p.entry(2).longName(), "Antenna 2");

    // It does not: no entry, empty fields, no mask window.
    AntListPtr two = makeList(2, "T");
    // The list of two has no row 2, so the selection is cleared.
    p.part->setVBCCAntNamesItems(two);
    EXPECT_EQ(p.part->getNameObject(), nullptr);
    EXPECT_TRUE(p.longField()->text().isEmpty());
    EXPECT_TRUE(p.shortField()->text().isEmpty());
    QTest::keyClicks(p.longField(), "zz");
    // Typing with no entry selected writes nowhere, including into the entry that was last edited.
    EXPECT_EQ(five->at(2)->longName(), "NAntenna 2!");
    p.impl().lowByteButton()->click();
    EXPECT_EQ(openMaskWindows(), 0);
    EXPECT_EQ(p.container().rowCount(), 2);
}

TEST(PoAntNames, CountSpinButtonTakesOneToTwelveFromTheKeyboard)
{
    Port p;
    INumericSpinButton* spin = p.impl().countSpin();
    EXPECT_EQ(p.part->getNSBAntCountValue(), 1);
    // The range is 1 to 12 and the value starts at 1.
    EXPECT_EQ(p.part->getNSBAntCountRange(), (IRange{1, 12}));
    EventLog log(*p.part);
    for (const char* typed : {"10", "11", "12", "7"})
    {
        SCOPED_TRACE(typed);
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(p.part->getNSBAntCountValue(), std::stol(typed));
    }
    // One event for each of the four accepted values.
    EXPECT_EQ(log.count(PoAntNames::nSBAntCountValueId), 4u);
    spin->selectAll();
    QTest::keyClicks(spin, "13");
    QTest::keyClick(spin, Qt::Key_Return);
    // "1" is accepted but "3" would make 13, above 12, so it is refused and the value is 1.
    EXPECT_EQ(p.part->getNSBAntCountValue(), 1);
    spin->selectAll();
    QTest::keyClicks(spin, "123");
    QTest::keyClick(spin, Qt::Key_Return);
    // "1" and "12" are accepted, and the "3" that would make 123 is refused, so the value is 12.
    EXPECT_EQ(p.part->getNSBAntCountValue(), 12);
}

TEST(PoAntNames, UpdateButtonOnlySignals)
{
    Port p;
    p.clickRow(1);
    EventLog log(*p.part);
    p.impl().updateButton()->click();
    // Exactly one event, the click, and the selected entry is not touched.
    ASSERT_EQ(log.ids.size(), 1u);
    EXPECT_EQ(log.ids[0], PoAntNames::pBUpdateButtonClickEventId);
    EXPECT_EQ(p.entry(1).longName(), "Antenna 1");
}

} // namespace
