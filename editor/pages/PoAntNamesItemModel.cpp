/*
 * Keeps a Qt table model in step with one antenna list. setItems resets the model: it stops
 * observing the old entries, builds one row snapshot per non-null entry and registers as observer
 * of each. data reads a cell through the column's getter in columnTable. setData writes only the
 * two name columns into the row, then pushes the row back to its entry. An entry's notification
 * refreshes every row holding that entry and announces the whole row as changed.
 */
#include <pages/PoAntNamesItemModel.hpp>

#include <gui/Latin1.hpp>
#include <model/NameObject.hpp>

namespace
{
using Row = PoAntNamesVBCC_AntNamesCnrObj;
// Indices of the two name columns in columnTable; setData accepts edits only at these.
constexpr int shortColumn = 0;
constexpr int longColumn = 1;
// Only the two name columns have a nonzero limit (6 and 16), so flags makes just those editable.
// The mask columns run And byte 2, And byte 1, Or byte 2, Or byte 1, and the second of each pair
// has an empty heading.
const PoAntNamesItemModel::Column columnTable[PoAntNamesItemModel::columns] = {
    {"Short", 80, &Row::shortName, 6},  {"Long", 120, &Row::longName, 16},
    {"And", 40, &Row::andMask2Text, 0}, {"", 40, &Row::andMask1Text, 0},
    {"Or", 40, &Row::orMask2Text, 0},   {"", 40, &Row::orMask1Text, 0},
};
} // namespace

const PoAntNamesItemModel::Column& PoAntNamesItemModel::column(int index)
{
    // No bounds check: index must lie in [0, columns).
    return columnTable[index];
}

PoAntNamesItemModel::PoAntNamesItemModel(QObject* parent) : QAbstractTableModel(parent) {}

PoAntNamesItemModel::~PoAntNamesItemModel()
{
    // Ends the observing of the entries that setItems began.
    stopObservingAll();
}

bool PoAntNamesItemModel::setItems(AntListPtr list)
{
    // Compares the shared pointer, not the contents, so passing the same list object again
    // rebuilds nothing even if its entries changed.
    if (list == items_)
        return false;
    beginResetModel();
    // The old entries are dropped as observed; the entries of the new list are registered again
    // below.
    stopObservingAll();
    rows_.clear();
    items_ = std::move(list);
    if (items_)
    {
        rows_.reserve(items_->size());
        for (const AntEntryPtr& entry : *items_)
        {
            // Null entries get no row, so row numbers can differ from list positions: [a, null, b]
            // gives rows a and b, with b at row 1.
            if (!entry)
                continue;
            rows_.emplace_back(*entry);
            // An entry listed twice is observed once but still gets two rows;
            // dispatchNotificationEvent refreshes both.
            if (!entry->isObservedBy(*this))
                entry->addObserverForAll(*this);
        }
    }
    endResetModel();
    return true;
}

const PoAntNamesVBCC_AntNamesCnrObj& PoAntNamesItemModel::row(int index) const
{
    // at() throws std::out_of_range on a bad index; element checks the range first and answers
    // null instead.
    return rows_.at(static_cast<std::size_t>(index));
}

NameObject* PoAntNamesItemModel::element(int index) const
{
    return index >= 0 && index < rowCount() ? row(index).entry() : nullptr;
}

int PoAntNamesItemModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no valid index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PoAntNamesItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant PoAntNamesItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Row& r = row(index.row());
    // Calls the column's getter on the row through the member pointer and converts the Latin-1
    // bytes. For example, column 2 calls andMask2Text.
    return Latin1::toQt((r.*column(index.column()).field)());
}

QVariant PoAntNamesItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(column(section).heading);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags PoAntNamesItemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editable only where the limit is positive, which means the short and long name columns.
    if (index.isValid() && column(index.column()).limit > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool PoAntNamesItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    Row& r = rows_[static_cast<std::size_t>(index.row())];
    const std::string text = Latin1::fromQt(value.toString());
    if (index.column() == shortColumn)
        r.setShortName(text);
    else if (index.column() == longColumn)
        r.setLongName(text);
    else
        return false;
    // All six texts go back, not only the edited name; the mask texts go back as last copied from
    // the entry.
    r.updateToObject();
    return true;
}

void PoAntNamesItemModel::dispatchNotificationEvent(const INotificationEvent& event)
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
    {
        NameObject* entry = rows_[i].entry();
        // The loop goes on after a match, so every row of the notifying entry is refreshed.
        if (static_cast<IStandardNotifier*>(entry) != event.notifier())
            continue;
        rows_[i].refreshFromObject(*entry);
        const int r = static_cast<int>(i);
        // Reports the whole row as changed, columns 0 through 5.
        emit dataChanged(index(r, 0), index(r, columns - 1));
    }
}
