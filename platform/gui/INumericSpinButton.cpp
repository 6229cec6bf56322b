/*
 * A QSpinBox whose range is clamped to int and which, with a limit set, refuses typed text longer
 * than the limit before QSpinBox checks it.
 */
#include <gui/INumericSpinButton.hpp>

#include <climits>

namespace
{
int clampToInt(long v)
{
    // Example: a high of INT_MAX + 1 becomes INT_MAX.
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
} // namespace

INumericSpinButton::INumericSpinButton(QWidget* parent) : QSpinBox(parent) {}

INumericSpinButton& INumericSpinButton::setLimit(unsigned long limit)
{
    limit_ = limit;
    return *this;
}

INumericSpinButton& INumericSpinButton::setRange(const IRange& range)
{
    QSpinBox::setRange(clampToInt(range.low), clampToInt(range.high));
    return *this;
}

QValidator::State INumericSpinButton::validate(QString& input, int& pos) const
{
    // The program's own text of the current value always stands.
    if (limit_ != 0 && input != textFromValue(value()))
    {
        QString typed = input;
        if (typed.startsWith(prefix()))
            typed.remove(0, prefix().size());
        if (!suffix().isEmpty() && typed.endsWith(suffix()))
            typed.chop(suffix().size());
        // Only the trimmed text between prefix and suffix counts: with limit 3 and suffix " %",
        // "1234 %" leaves four characters and is Invalid.
        if (static_cast<unsigned long>(typed.trimmed().size()) > limit_)
            return QValidator::Invalid;
    }
    return QSpinBox::validate(input, pos);
}
