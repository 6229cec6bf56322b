#include <pages/PoAntNamesContainer.hpp>

#include <pages/PoAntNamesItemModel.hpp>
#include <pages/PoAntNamesNameDelegate.hpp>

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    fitColumns();

    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { notifyObservers(selectionId); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this] { notifyObservers(itemChangedId); });
    connect(model_, &QAbstractItemModel::dataChanged, this, &PoAntNamesContainer::fitColumns);
    connect(model_, &QAbstractItemModel::modelReset, this, &PoAntNamesContainer::fitColumns);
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
    {
        fitRows();
        fitColumns();
    }
}

int PoAntNamesContainer::cellMargins() const
{
    // What the view's style keeps free on either side of a cell's text.
    const int one = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
    return 2 * std::max(one, 3);
}

namespace
{

// The width a cell's text takes as the view draws it: whole glyphs, each
// rounded to the pixel (in a fixed-pitch font each as wide as the widest),
// may take more than the metrics' total.
int drawnWidth(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    int glyphs = 0;
    for (const QChar c : text)
        glyphs += fm.horizontalAdvance(c);
    if (QFontInfo(font).fixedPitch())
        glyphs = std::max(glyphs, static_cast<int>(text.size()) * fm.maxWidth());
    // The layout of the whole text may end past the last whole pixel.
    const int laidOut = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return std::max({glyphs, fm.horizontalAdvance(text), laidOut});
}

} // namespace

void PoAntNamesContainer::fitColumns()
{
    // Each column its design width, or wider where a cell or the heading
    // needs more in the font shown.
    const QFont cells = view_->font();
    const QFont heading = view_->horizontalHeader()->font();
    // The grid takes the last pixel of each column from its cells.
    const int margins = cellMargins() + (view_->showGrid() ? 1 : 0);
    for (int c = 0; c < PoAntNamesItemModel::columns; ++c)
    {
        const QString title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        int width =
            std::max(PoAntNamesItemModel::column(c).width, drawnWidth(heading, title) + margins);
        for (int r = 0; r < model_->rowCount(); ++r)
            width =
                std::max(width, drawnWidth(cells, model_->index(r, c).data().toString()) + margins);
        view_->setColumnWidth(c, width);
    }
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
    fitColumns();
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
