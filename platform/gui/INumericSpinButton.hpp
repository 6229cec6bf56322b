#pragma once

#include <gui/IRange.hpp>

#include <QSpinBox>

// A numeric spin button: a value within a range, changed by the arrows or
// typed in. The limit is the number of characters that can be typed; a
// value that the program sets is shown whole.
class INumericSpinButton : public QSpinBox
{
    Q_OBJECT
public:
    explicit INumericSpinButton(QWidget* parent = nullptr);

    unsigned long limit() const { return limit_; }
    INumericSpinButton& setLimit(unsigned long limit);

    IRange range() const { return {minimum(), maximum()}; }
    INumericSpinButton& setRange(const IRange& range);

protected:
    QValidator::State validate(QString& input, int& pos) const override;

private:
    unsigned long limit_ = 0; // 0: no limit of its own
};
