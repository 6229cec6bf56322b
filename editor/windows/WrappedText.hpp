#pragma once

#include <QLabel>

class QFont;
class QString;

// A static text that shows its whole text: lines wrapped at the blanks and,
// where a word (a long path) is wider than the text, anywhere in the word.
// The lines stand centred; text() stays the text as set.
class WrappedText : public QLabel
{
    Q_OBJECT
public:
    explicit WrappedText(QWidget* parent = nullptr);

    // The number of lines `text` takes in `font` at `width` pixels.
    static int lineCount(const QString& text, const QFont& font, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};
