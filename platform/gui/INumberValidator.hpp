#pragma once

#include <QPointer>
#include <QString>
#include <QValidator>

#include <cstdint>
#include <string_view>

class QLineEdit;

// The one rule of a number field: the field holds a text that reads whole
// as a number its card field stores, or a text on the way to one.
//   Acceptable    the number the card stores (blanks around it allowed; an
//                 empty field is 0, and for a hex field the empty text)
//   Intermediate  not yet a number, but more keys can make it one: a lone
//                 sign, "0x" before hex digits, "1e" or "." of a real
//   Invalid       anything else: a keystroke or a paste that would give it
//                 is refused whole, so the field never shows a number it
//                 does not store
// An edit that ends on an intermediate text (Return, or the focus leaving)
// brings back the last text the field took. A text the program sets stands.
// Installed in front of the field's own validator (its text limit), which
// still has the first word. Owned by the field.
class INumberValidator : public QValidator
{
    Q_OBJECT
public:
    // The numbers a card field holds.
    struct Number
    {
        enum class Kind
        {
            decimal, // a signed decimal integer from min to max
            hex,     // hexadecimal digits, "0x" allowed before them, up to max
            real     // a real number a 32-bit float holds
        };
        Kind kind;
        int64_t min;
        int64_t max;

        static constexpr Number decimal(int32_t min, int32_t max)
        {
            return {Kind::decimal, min, max};
        }
        static constexpr Number hex(uint32_t max) { return {Kind::hex, 0, max}; }
        static constexpr Number real() { return {Kind::real, 0, 0}; }
    };

    static INumberValidator* install(QLineEdit* field, Number number);
    // The rule installed on `field`, null when none.
    static const INumberValidator* of(const QLineEdit* field);

    // How `text` reads for a field of `number`.
    static State stateOf(std::string_view text, const Number& number);
    // Whether the field stores `text`: it reads whole as one of its numbers.
    bool takes(const QString& text) const;
    // The numbers the field holds.
    const Number& number() const { return number_; }

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    INumberValidator(QLineEdit* field, Number number);

    QLineEdit* field_;
    Number number_;
    QPointer<const QValidator> limit_; // the validator the field had before
    QString taken_;                    // the last text the field took whole
};
