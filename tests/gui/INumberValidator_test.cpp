#include <gui/IEntryLimit.hpp>
#include <gui/INumberValidator.hpp>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using Number = INumberValidator::Number;
using State = QValidator::State;

constexpr Number word = Number::decimal(INT16_MIN, INT16_MAX);
constexpr Number byteHex = Number::hex(0xFF);

// Every valid value can be typed (its prefixes are at least intermediate),
// nothing beyond the field reads acceptable.
TEST(INumberValidator, StatesOfEachKindOfNumber)
{
    constexpr State A = State::Acceptable, I = State::Intermediate, X = State::Invalid;
    struct Case
    {
        const char* text;
        Number number;
        State state;
    };
    const Case cases[] = {
        // A 16-bit field.
        {"", word, A},
        {"  ", word, A},
        {"0", word, A},
        {" 42 ", word, A},
        {"+7", word, A},
        {"007", word, A},
        {"32767", word, A},
        {"-32768", word, A},
        {"-", word, I},
        {"+", word, I},
        {" -", word, I},
        {"32768", word, X},
        {"40000", word, X},
        {"-32769", word, X},
        {"-40000", word, X},
        {"99999999999", word, X},
        {"12abc", word, X},
        {"1e3", word, X},
        {"0x1A", word, X},
        {"--1", word, X},
        {"1 2", word, X},
        // A range without 0 or negative numbers: prefixes of its numbers wait.
        {"1", Number::decimal(10, 20), I},
        {"0", Number::decimal(10, 20), I},
        {"15", Number::decimal(10, 20), A},
        {"3", Number::decimal(10, 20), X},
        {"21", Number::decimal(10, 20), X},
        {"-", Number::decimal(0, 255), I},
        {"-", Number::decimal(1, 255), X},
        {"-0", Number::decimal(0, 255), A},
        // A byte in hex digits.
        {"", byteHex, A},
        {"7", byteHex, A},
        {"ff", byteHex, A},
        {"0xFF", byteHex, A},
        {" 7e ", byteHex, A},
        {"0x", byteHex, I},
        {"0X", byteHex, I},
        {"100", byteHex, X},
        {"0x1ff", byteHex, X},
        {"x", byteHex, X},
        {"g", byteHex, X},
        {"-1", byteHex, X},
        // A real number of a 32-bit float.
        {"", Number::real(), A},
        {"12.5", Number::real(), A},
        {" -3.25", Number::real(), A},
        {"1e2", Number::real(), A},
        {"1.", Number::real(), A},
        {"3.4e38", Number::real(), A},
        {"-3.4e38", Number::real(), A},
        // The largest floats' own texts, a little beyond them, round to them.
        {"3.4028235e+38", Number::real(), A},
        {"-3.4028235e+38", Number::real(), A},
        {"3.4028236e+38", Number::real(), X},
        {"-3.4028236e38", Number::real(), X},
        {"1e-50", Number::real(), A},
        {"-", Number::real(), I},
        {".", Number::real(), I},
        {"-.", Number::real(), I},
        {"1e", Number::real(), I},
        {"1e-", Number::real(), I},
        {"2E+", Number::real(), I},
        {"1e39", Number::real(), X},
        {"-1e39", Number::real(), X},
        {"1e400", Number::real(), X},
        {"12,5", Number::real(), X},
        {"1.2.", Number::real(), X},
        {"e", Number::real(), X},
        {"- ", Number::real(), X},
        {"inf", Number::real(), X},
        {"nan", Number::real(), X},
    };
    for (const Case& c : cases)
        EXPECT_EQ(INumberValidator::stateOf(c.text, c.number), c.state)
            << '"' << c.text << "\" of kind " << static_cast<int>(c.number.kind);
}

struct Field : ::testing::Test
{
    QWidget top;
    QLineEdit& field = *new QLineEdit(&top);
    QLineEdit& other = *new QLineEdit(&top);
    void SetUp() override
    {
        other.move(0, 40);
        top.show();
        QApplication::setActiveWindow(&top);
        field.setFocus();
    }
    void type(const char* keys)
    {
        field.selectAll();
        QTest::keyClicks(&field, keys);
    }
    void paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        field.paste();
    }
};

// A key that would make the text a number beyond the field, or no number,
// is refused; a paste is taken whole or not at all.
TEST_F(Field, KeysAndPastesBeyondTheFieldAreRefused)
{
    const INumberValidator* rule = INumberValidator::install(&field, word);
    EXPECT_EQ(INumberValidator::of(&field), rule);
    type("40000");
    EXPECT_EQ(field.text(), "4000");
    type("32768");
    EXPECT_EQ(field.text(), "3276");
    type("-40000");
    EXPECT_EQ(field.text(), "-4000");
    type("12a3");
    EXPECT_EQ(field.text(), "123");
    EXPECT_TRUE(rule->takes("123"));
    EXPECT_FALSE(rule->takes("-"));

    field.selectAll();
    paste("40000"); // over the selection: refused whole
    EXPECT_EQ(field.text(), "123");
    paste("4x");
    EXPECT_EQ(field.text(), "123");
    field.selectAll();
    paste(" -32768");
    EXPECT_EQ(field.text(), " -32768");

    // The program's own text stands, and can be edited from.
    field.setText("40000");
    EXPECT_EQ(field.text(), "40000");
    field.end(false);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "4000");
    QTest::keyClick(&field, Qt::Key_0);
    EXPECT_EQ(field.text(), "4000");
}

// The rule stands in front of the field's text limit, which keeps its word.
TEST_F(Field, TheTextLimitStillHolds)
{
    IEntryLimit::install(&field, 4);
    INumberValidator::install(&field, word);
    EXPECT_EQ(IEntryLimit::limitOf(&field), 4);
    type("-12345");
    EXPECT_EQ(field.text(), "-123");
    field.selectAll();
    paste("12345");
    EXPECT_EQ(field.text(), "-123");
}

// A paste of characters that a card's bytes cannot hold is refused whole,
// alone or among digits that the text limit would keep.
TEST_F(Field, APasteBeyondACardsBytesIsRefusedWhole)
{
    IEntryLimit::install(&field, 4);
    INumberValidator::install(&field, word);
    type("-12");
    // The euro sign, alone and between digits (which the limit would keep).
    for (const QString& text : {QString::fromUtf8("\u20AC"), QString::fromUtf8("1\u20AC2")})
    {
        SCOPED_TRACE(text.toStdString());
        field.selectAll();
        paste(text);
        EXPECT_EQ(field.text(), "-12");
        field.end(false);
        paste(text);
        EXPECT_EQ(field.text(), "-12");
    }
}

// An edit that ends on a text that is no number yet brings back the last
// text taken, by Return or by the focus leaving.
TEST_F(Field, AnEditEndingOnAnIntermediateTextBringsBackTheLastTaken)
{
    INumberValidator::install(&field, byteHex);
    field.setText("7e");
    int finished = 0;
    QObject::connect(&field, &QLineEdit::editingFinished, [&] { ++finished; });
    field.selectAll();
    paste("0x");
    EXPECT_EQ(field.text(), "0x");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), "7e");
    EXPECT_EQ(finished, 1);

    type("1");
    QTest::keyClick(&field, Qt::Key_Backspace); // the empty text is taken too
    QTest::keyClicks(&field, "0X");
    EXPECT_EQ(field.text(), "0X");
    other.setFocus();
    EXPECT_EQ(field.text(), "0");
    EXPECT_EQ(finished, 2);
}

} // namespace
