#pragma once

#include <QValidator>

class QLineEdit;

// The text limit of an entry field: what the user types or pastes cannot make
// the text longer than the limit, while a longer text that the program sets
// is shown whole and can still be shortened. (QLineEdit's own maximum length
// would cut a set text.) The fields hold card texts, one byte a character:
// a typed or pasted character beyond Latin-1 is dropped, so that the field
// shows what the card stores. Owned by the field.
class IEntryLimit : public QValidator
{
    Q_OBJECT
public:
    // Installs a limit of `limit` characters on `field`.
    static IEntryLimit* install(QLineEdit* field, int limit);
    // The limit installed on `field`, 0 when none.
    static int limitOf(const QLineEdit* field);

    State validate(QString& input, int& pos) const override;

private:
    IEntryLimit(QLineEdit* field, int limit);

    QLineEdit* field_;
    int limit_;
    // The length of the text before the change being validated.
    qsizetype previous_;
};
