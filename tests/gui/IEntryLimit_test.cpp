/*
 * Tests IEntryLimit on a line edit. Keys stop at the limit, and a paste that would exceed it is
 * refused whole. A program's setText keeps its full length, and later edits may only shorten it.
 */
#include <gui/IEntryLimit.hpp>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(IEntryLimit, TypingAndPastingStopAtTheLimit)
{
    QLineEdit field;
    IEntryLimit::install(&field, 3);
    EXPECT_EQ(IEntryLimit::limitOf(&field), 3);
    field.show();
    field.setFocus();
    // Five keys against a limit of 3, so the last two are refused.
    QTest::keyClicks(&field, "12345");
    EXPECT_EQ(field.text(), "123");

    field.clear();
    QApplication::clipboard()->setText("abcdef");
    // Six characters exceed the limit of 3, so the paste leaves the field empty rather than
    // truncating it.
    field.paste();
    EXPECT_EQ(field.text(), "");
    QApplication::clipboard()->setText("ab");
    field.paste();
    EXPECT_EQ(field.text(), "ab");

    field.selectAll(); // replacing a selection is one change
    QTest::keyClicks(&field, "xyz");
    EXPECT_EQ(field.text(), "xyz");
}

TEST(IEntryLimit, ASetTextStaysWholeAndCanOnlyShrink)
{
    QLineEdit field;
    IEntryLimit::install(&field, 2);
    field.show();
    field.setText("abcdef");
    EXPECT_EQ(field.text(), "abcdef");
    field.setFocus();
    // Moves the cursor to the end without selecting anything.
    field.end(false);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "abcde");
    // At five characters the text is still over the limit of 2, so the key is refused.
    QTest::keyClicks(&field, "z");
    EXPECT_EQ(field.text(), "abcde");
    field.undo();
    EXPECT_EQ(field.text(), "abcdef");
    // A null widget reports a limit of 0.
    EXPECT_EQ(IEntryLimit::limitOf(nullptr), 0);
}
