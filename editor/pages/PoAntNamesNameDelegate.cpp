/*
 * Extends Qt's standard in-place editor in two ways. It puts the column's character limit on the
 * line edit. It also ends the edit on Tab, Backtab or the accelerator filter's keep-edit event,
 * committing the text before the editor closes.
 */
#include <pages/PoAntNamesNameDelegate.hpp>

#include <gui/IAcceleratorFilter.hpp>
#include <gui/IEntryLimit.hpp>
#include <pages/PoAntNamesItemModel.hpp>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

PoAntNamesNameDelegate::PoAntNamesNameDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* PoAntNamesNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* field = qobject_cast<QLineEdit*>(editor);
    // The limit comes from the model's column table; only a line edit in a column with a positive
    // limit gets it.
    const int limit = PoAntNamesItemModel::column(index.column()).limit;
    if (field && limit > 0)
        IEntryLimit::install(field, limit);
    return editor;
}

bool PoAntNamesNameDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == IAcceleratorFilter::keepEditType())
    {
        // A key of the frame acts next: the edit is taken first.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Consumed here, so the editor itself never sees the keep-edit event.
        return true;
    }
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Every other key goes through the standard handling, Enter and Escape included.
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return QStyledItemDelegate::eventFilter(object, event);
    // The view is the parent of its viewport, the editor's parent.
    QWidget* view = editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr;
    // Commit comes before close, so the text reaches setData while the editor still exists.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (qobject_cast<QAbstractItemView*>(view))
    {
        // The view, without Tab between its cells, hands the focus on.
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers());
        QApplication::sendEvent(view, &again);
    }
    return true;
}
