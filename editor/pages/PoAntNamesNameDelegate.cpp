#include <pages/PoAntNamesNameDelegate.hpp>

#include <gui/IEntryLimit.hpp>
#include <pages/PoAntNamesItemModel.hpp>

#include <QLineEdit>

PoAntNamesNameDelegate::PoAntNamesNameDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* PoAntNamesNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* field = qobject_cast<QLineEdit*>(editor);
    const int limit = PoAntNamesItemModel::column(index.column()).limit;
    if (field && limit > 0)
        IEntryLimit::install(field, limit);
    return editor;
}
