#pragma once

#include <gui/ICanvas.hpp>

class QGridLayout;

// A canvas that places each child in a cell addressed by column and row,
// both counted from 1. A column or row that holds nothing keeps the default
// cell size, so empty columns and rows space the controls.
class IMultiCellCanvas : public ICanvas
{
    Q_OBJECT
public:
    static constexpr int defaultCellWidth = 10;
    static constexpr int defaultCellHeight = 10;

    IMultiCellCanvas(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect = QRect(),
                     const Style& style = defaultStyle());
    ~IMultiCellCanvas() override;

    // Puts `child` (made a child of the canvas) into its cells.
    IMultiCellCanvas& addToCell(QWidget* child, int column, int row, int columnSpan = 1,
                                int rowSpan = 1);
    // The least width of a column and whether it takes a share of extra space.
    IMultiCellCanvas& setColumnWidth(int column, int width, bool expandable = false);
    IMultiCellCanvas& setRowHeight(int row, int height, bool expandable = false);

    // The cell of a child: (column, row), (0, 0) when it has none.
    QPoint cellOf(const QWidget* child) const;

private:
    void spaceUpTo(int columns, int rows);

    QGridLayout* grid_;
    int columns_ = 0;
    int rows_ = 0;
};
