#include <gui/INumberValidator.hpp>

#include <gui/Latin1.hpp>
#include <text/IStringConv.hpp>

#include <QLineEdit>

#include <string>

namespace
{

using State = QValidator::State;

// Whether more digits after `magnitude` (with its sign) can give a number
// from min to max.
bool digitsCanReach(int64_t magnitude, bool negative, int64_t min, int64_t max)
{
    constexpr int64_t cap = int64_t{1} << 33;
    for (int64_t scale = 10; scale <= cap && magnitude <= cap / scale; scale *= 10)
    {
        int64_t low = magnitude * scale;
        int64_t high = low + scale - 1;
        if (negative)
        {
            const int64_t l = -high;
            high = -low;
            low = l;
        }
        if (high >= min && low <= max)
            return true;
    }
    return false;
}

State decimalState(std::string_view text, int64_t min, int64_t max)
{
    const auto lo = static_cast<int32_t>(min);
    const auto hi = static_cast<int32_t>(max);
    if (IStringConv::readsWholeIntIn(text, lo, hi))
        return State::Acceptable;
    const std::string_view number = IStringConv::trimBlanks(text);
    if (!IStringConv::readsWholeInt(text))
    {
        // A lone sign, once a number of that sign is in range.
        if (number == "-")
            return min <= 0 ? State::Intermediate : State::Invalid;
        if (number == "+")
            return max >= 0 ? State::Intermediate : State::Invalid;
        return State::Invalid;
    }
    // A whole number beyond the range: more digits may still reach it.
    bool negative = false;
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int64_t magnitude = 0;
    for (char c : digits)
        if ((magnitude = magnitude * 10 + (c - '0')) > (int64_t{1} << 33))
            return State::Invalid;
    return digitsCanReach(magnitude, negative, min, max) ? State::Intermediate : State::Invalid;
}

State hexState(std::string_view text, int64_t max)
{
    if (IStringConv::readsWholeHexUpTo(text, static_cast<uint32_t>(max)))
        return State::Acceptable;
    // More digits make a hex number only larger; "0x" waits for its digits.
    const std::string_view number = IStringConv::trimBlanks(text);
    return number == "0x" || number == "0X" ? State::Intermediate : State::Invalid;
}

State realState(std::string_view text)
{
    if (IStringConv::readsWholeReal(text))
    {
        // What the field stores is the nearest float: a text beyond the
        // largest float that still rounds to it is that float.
        return IStringConv::roundsToFiniteFloat(IStringConv::asDouble(text)) ? State::Acceptable
                                                                             : State::Invalid;
    }
    // "-", ".", "1e", "1e-": a digit more makes them whole.
    std::string more(IStringConv::trimBlanks(text));
    if (more.empty() || IStringConv::isBlank(text.back()))
        return State::Invalid;
    more += '0';
    return IStringConv::readsWholeReal(more) ? State::Intermediate : State::Invalid;
}

} // namespace

INumberValidator::INumberValidator(QLineEdit* field, Number number)
    : QValidator(field), field_(field), number_(number), limit_(field->validator()),
      taken_(field->text())
{
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text)
            {
                if (!field_->isModified() || takes(text))
                    taken_ = text;
            });
}

INumberValidator* INumberValidator::install(QLineEdit* field, Number number)
{
    auto* v = new INumberValidator(field, number);
    field->setValidator(v);
    // The widest number may need more room than the field's layout gave it:
    // the layout is fitted again, whether or not it was fitted before
    // (ITextFit::fitLayout counts the rules).
    field->updateGeometry();
    return v;
}

const INumberValidator* INumberValidator::of(const QLineEdit* field)
{
    return field ? qobject_cast<const INumberValidator*>(field->validator()) : nullptr;
}

QValidator::State INumberValidator::stateOf(std::string_view text, const Number& number)
{
    switch (number.kind)
    {
    case Number::Kind::decimal:
        return decimalState(text, number.min, number.max);
    case Number::Kind::hex:
        return hexState(text, number.max);
    case Number::Kind::real:
        return realState(text);
    }
    return Invalid;
}

bool INumberValidator::takes(const QString& text) const
{
    return stateOf(Latin1::fromQt(text), number_) == Acceptable;
}

QValidator::State INumberValidator::validate(QString& input, int& pos) const
{
    // The field's text limit first, on a copy: a number is taken as it is
    // typed or pasted, or not at all.
    if (limit_)
    {
        QString copy = input;
        int at = pos;
        if (limit_->validate(copy, at) == Invalid)
            return Invalid;
    }
    // The program's texts, and the last text taken, stand.
    if (!field_->isModified() || input == taken_)
        return Acceptable;
    return stateOf(Latin1::fromQt(input), number_);
}

void INumberValidator::fixup(QString& input) const
{
    input = taken_;
}
