#pragma once

#include <model/AntList.hpp>
#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>

#include <QFrame>

class PoAntNamesItemModel;
class QLabel;
class QTableView;

// The antenna container: a title over a details view of one antenna list,
// one row per entry, one row selected at a time.
class PoAntNamesContainer : public QFrame, public IStandardNotifier
{
    Q_OBJECT
public:
    // A new list is shown.
    static constexpr INotificationId itemsId = "IVBContainerControlIds::itemsId";
    // A row was refreshed from its entry.
    static constexpr INotificationId itemChangedId = "IVBContainerControlIds::itemChangedId";
    // The selection changed (also to none).
    static constexpr INotificationId selectionId = "IVBContainerControlIds::selectionId";

    explicit PoAntNamesContainer(QWidget* parent = nullptr);
    ~PoAntNamesContainer() override;

    void setTitle(const QString& title);
    QString title() const;

    // Shows `list`; the same list again changes nothing. Clears the selection.
    void setItems(AntListPtr list);
    const AntListPtr& items() const;
    int rowCount() const;

    // The entry of the selected row, null when no row is selected.
    NameObject* selectedElement() const;
    int selectedRow() const;
    void selectRow(int row);
    void clearSelection();

    QTableView* view() const { return view_; }
    PoAntNamesItemModel* model() const { return model_; }

    // The height of a row: one line of the container's font.
    int rowHeight() const;
    // The pixels a cell keeps free beside its text, both sides together.
    int cellMargins() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitRows();
    void fitColumns();

    QLabel* title_;
    QTableView* view_;
    PoAntNamesItemModel* model_;
};
