#pragma once

#include <model/AntList.hpp>
#include <pages/PoAntNamesVBCC_AntNamesCnrObj.hpp>
#include <parts/INotificationObserver.hpp>

#include <QAbstractTableModel>

#include <string>
#include <vector>

// The rows of the antenna container over one antenna list: one row object
// per entry, in list order. It observes every entry and refreshes the
// entry's row when the entry signals. Names are edited in place (the row
// hands its texts to the entry); the mask columns are shown only.
class PoAntNamesItemModel : public QAbstractTableModel, public INotificationObserver
{
    Q_OBJECT
public:
    struct Column
    {
        const char* heading;
        int width;
        const std::string& (PoAntNamesVBCC_AntNamesCnrObj::*field)() const;
        int limit; // characters an in-place edit admits; 0: not editable
    };
    static constexpr int columns = 6;
    static const Column& column(int index);

    explicit PoAntNamesItemModel(QObject* parent = nullptr);
    ~PoAntNamesItemModel() override;

    // The same list again changes nothing and answers false.
    bool setItems(AntListPtr list);
    const AntListPtr& items() const { return items_; }
    const PoAntNamesVBCC_AntNamesCnrObj& row(int index) const;
    NameObject* element(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void dispatchNotificationEvent(const INotificationEvent& event) override;

private:
    AntListPtr items_;
    std::vector<PoAntNamesVBCC_AntNamesCnrObj> rows_;
};
