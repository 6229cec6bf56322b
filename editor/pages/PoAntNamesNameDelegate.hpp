#pragma once

#include <QStyledItemDelegate>

// The in-place editor of the antenna container's name columns: an entry
// field with the column's typed limit (6 characters for the short name, 16
// for the long name), filled with the row's whole text. Tab and Shift+Tab
// take the edit and leave the container, as from any other control; a key
// of the frame takes the edit before it acts.
class PoAntNamesNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PoAntNamesNameDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
