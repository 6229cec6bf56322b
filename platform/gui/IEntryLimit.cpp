#include <gui/IEntryLimit.hpp>

#include <QLineEdit>

IEntryLimit::IEntryLimit(QLineEdit* field, int limit)
    : QValidator(field), field_(field), limit_(limit), previous_(field->text().size())
{
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { previous_ = text.size(); });
}

IEntryLimit* IEntryLimit::install(QLineEdit* field, int limit)
{
    auto* v = new IEntryLimit(field, limit);
    field->setValidator(v);
    return v;
}

int IEntryLimit::limitOf(const QLineEdit* field)
{
    // Found among the field's children: another rule may stand in front of it.
    const auto* v =
        field ? field->findChild<const IEntryLimit*>(QString(), Qt::FindDirectChildrenOnly)
              : nullptr;
    return v ? v->limit_ : 0;
}

QValidator::State IEntryLimit::validate(QString& input, int& pos) const
{
    // A text the program sets leaves the field unmodified and is taken whole.
    if (!field_->isModified())
        return Acceptable;
    // What the user types or pastes loses the characters that a card's
    // single-byte text cannot hold.
    for (qsizetype i = input.size(); i-- > 0;)
    {
        if (input.at(i).unicode() <= 0xFF)
            continue;
        input.remove(i, 1);
        if (i < pos)
            --pos;
    }
    if (input.size() <= limit_ || input.size() < previous_)
        return Acceptable;
    return Invalid;
}
