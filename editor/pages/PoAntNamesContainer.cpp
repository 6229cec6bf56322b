#include <pages/PoAntNamesContainer.hpp>

#include <pages/PoAntNamesItemModel.hpp>
#include <pages/PoAntNamesNameDelegate.hpp>

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

PoAntNamesContainer::PoAntNamesContainer(QWidget* parent)
    : QFrame(parent), title_(new QLabel(this)), view_(new QTableView(this)),
      model_(new PoAntNamesItemModel(this))
{
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    title_->setObjectName(QStringLiteral("Title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);
    layout->addWidget(view_);

    view_->setObjectName(QStringLiteral("Details"));
    view_->setModel(model_);
    view_->setItemDelegate(new PoAntNamesNameDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    // Tab and Shift+Tab pass through like any control; the arrows move between cells.
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setMinimumSectionSize(1);
    fitRows();
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < PoAntNamesItemModel::columns; ++c)
        view_->setColumnWidth(c, PoAntNamesItemModel::column(c).width);

    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { notifyObservers(selectionId); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this] { notifyObservers(itemChangedId); });
}

PoAntNamesContainer::~PoAntNamesContainer() = default;

int PoAntNamesContainer::rowHeight() const
{
    // A pixel above and below the line, as the cells draw their text.
    return view_->fontMetrics().height() + 2;
}

void PoAntNamesContainer::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRows();
}

void PoAntNamesContainer::fitRows()
{
    view_->verticalHeader()->setDefaultSectionSize(rowHeight());
}

void PoAntNamesContainer::setTitle(const QString& title)
{
    title_->setText(title);
}

QString PoAntNamesContainer::title() const
{
    return title_->text();
}

void PoAntNamesContainer::setItems(AntListPtr list)
{
    if (!model_->setItems(std::move(list)))
        return;
    for (int c = 0; c < PoAntNamesItemModel::columns; ++c)
        view_->setColumnWidth(c, PoAntNamesItemModel::column(c).width);
    notifyObservers(itemsId);
}

const AntListPtr& PoAntNamesContainer::items() const
{
    return model_->items();
}

int PoAntNamesContainer::rowCount() const
{
    return model_->rowCount();
}

NameObject* PoAntNamesContainer::selectedElement() const
{
    return model_->element(selectedRow());
}

int PoAntNamesContainer::selectedRow() const
{
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PoAntNamesContainer::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        clearSelection();
    else
        view_->selectRow(row);
}

void PoAntNamesContainer::clearSelection()
{
    view_->clearSelection();
}
