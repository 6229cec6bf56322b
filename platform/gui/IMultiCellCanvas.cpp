/*
 * Places child widgets in a QGridLayout whose cells are counted from 1, with grid index 0 left
 * empty. Each of addToCell, setColumnWidth and setRowHeight first calls spaceUpTo, which gives
 * every column and row not reached before the default minimum size; columns_ and rows_ record how
 * far that reaches, so empty cells between placed ones keep spacing.
 */
#include <gui/IMultiCellCanvas.hpp>

#include <QGridLayout>

#include <algorithm>

IMultiCellCanvas::IMultiCellCanvas(unsigned long id, QWidget* parent, QWidget* owner,
                                   const QRect& rect, const Style& style)
    : ICanvas(id, parent, owner, rect, style), grid_(new QGridLayout(this))
{
    // With no margins or spacing, distances come from cell sizes alone.
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
}

IMultiCellCanvas::~IMultiCellCanvas() = default;

IMultiCellCanvas& IMultiCellCanvas::addToCell(QWidget* child, int column, int row, int columnSpan,
                                              int rowSpan)
{
    // A null child or a column or row below 1 is ignored; spans below 1 count as 1.
    if (!child || column < 1 || row < 1)
        return *this;
    columnSpan = std::max(columnSpan, 1);
    rowSpan = std::max(rowSpan, 1);
    // Example: column 3 with span 2 spaces columns up to 4 before the child goes in.
    spaceUpTo(column + columnSpan - 1, row + rowSpan - 1);
    grid_->addWidget(child, row, column, rowSpan, columnSpan);
    return *this;
}

IMultiCellCanvas& IMultiCellCanvas::setColumnWidth(int column, int width, bool expandable)
{
    if (column < 1)
        return *this;
    spaceUpTo(column, 0);
    // Set after spaceUpTo, so it replaces the default; a later spaceUpTo never goes back over this
    // column.
    grid_->setColumnMinimumWidth(column, std::max(width, 0));
    grid_->setColumnStretch(column, expandable ? 1 : 0);
    return *this;
}

IMultiCellCanvas& IMultiCellCanvas::setRowHeight(int row, int height, bool expandable)
{
    if (row < 1)
        return *this;
    spaceUpTo(0, row);
    grid_->setRowMinimumHeight(row, std::max(height, 0));
    grid_->setRowStretch(row, expandable ? 1 : 0);
    return *this;
}

QPoint IMultiCellCanvas::cellOf(const QWidget* child) const
{
    // A widget not in the grid gives (0, 0), which no cell uses.
    const int index = child ? grid_->indexOf(child) : -1;
    if (index < 0)
        return {};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid_->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {column, row};
}

// Grid index 0 stays unused and empty, so it takes no room.
void IMultiCellCanvas::spaceUpTo(int columns, int rows)
{
    for (; columns_ < columns; ++columns_)
        grid_->setColumnMinimumWidth(columns_ + 1, defaultCellWidth);
    for (; rows_ < rows; ++rows_)
        grid_->setRowMinimumHeight(rows_ + 1, defaultCellHeight);
}
