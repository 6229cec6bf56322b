#pragma once

#include <parts/MemberDispatch.hpp>

#include <model/AntList.hpp>
#include <pages/PoAntNamesConn.hpp>
#include <parts/ConnectionList.hpp>

#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBVariablePartPointer.hpp>

#include <memory>
#include <vector>

class FwBitSelector;
class INumericSpinButton;
class NameObject;
class PoAntNames;
class PoAntNamesContainer;
class QLabel;
class QLineEdit;
class QPushButton;

// Builds the controls of a port antenna-name part and wires its connections:
// the selected row's entry in the entry variable, its names in the two
// fields, and the mask windows of the low and the high byte.
class PoAntNamesImpl : public IStandardNotifier, public MemberDispatch<PoAntNamesImpl>
{
public:
    // Data: the new mask window (FwBitSelector*).
    static constexpr INotificationId newFwBitSelector1_FactoryCreatedId =
        "PoAntNamesImpl::newFwBitSelector1_FactoryCreatedId";
    static constexpr INotificationId newFwBitSelector2_FactoryCreatedId =
        "PoAntNamesImpl::newFwBitSelector2_FactoryCreatedId";

    using EntryVariable = IVBVariablePartPointer<NameObject>;
    using MaskVariable = IVBVariablePartPointer<FwBitSelector>;

    PoAntNamesImpl();
    ~PoAntNamesImpl() override;

    // Stores the part's identifier as W and builds the part (once).
    void attachPart(PoAntNames& part);

    // Opens the mask window of the low (high) byte of the entry held; with no
    // entry it does nothing. A window of that byte still open is closed.
    virtual void newFwBitSelector1();
    virtual void newFwBitSelector2();

    // Shows `list`; the entry held is then the one on the row that was
    // selected, when the new list has that row, else none.
    void setItems(AntListPtr list);

    // Created on first need.
    EntryVariable& entryVariable();
    MaskVariable& maskVariable(int byte);
    NameObject* entry() const;
    // The newest mask window of the byte (1 low, 2 high), null when none.
    FwBitSelector* maskWindow(int byte) const;

    unsigned long windowId() const { return w_; }
    INumericSpinButton* countSpin() const { return count_; }
    QLineEdit* longNameField() const { return longName_; }
    QLineEdit* shortNameField() const { return shortName_; }
    QPushButton* lowByteButton() const { return low_; }
    QPushButton* updateButton() const { return update_; }
    PoAntNamesContainer* container() const { return container_; }
    QPushButton* highByteButton() const { return high_; }

private:
    void buildSubparts();
    void createNameObject();
    void connectNameObject();
    void createFwBitSelector(int byte);
    void newFwBitSelector(int byte);

    // Connection actions; `byte` is the mask byte (1 low, 2 high), 0 where none.
    void windowCreated(int byte, const INotificationEvent& event);
    void selectionToEntry(int, const INotificationEvent& event);
    void longNameToEntry(int, const INotificationEvent& event);
    void shortNameToEntry(int, const INotificationEvent& event);
    void openMaskWindow(int byte, const INotificationEvent& event);
    void activateMaskWindow(int byte, const INotificationEvent& event);
    void updatePressed(int, const INotificationEvent& event);
    void countChanged(int, const INotificationEvent& event);
    void itemsChanged(int, const INotificationEvent& event);
    void highEnabledChanged(int, const INotificationEvent& event);
    void entryLongNameToField(int, const INotificationEvent& event);
    void entryShortNameToField(int, const INotificationEvent& event);
    void longNameInitialize(int, const INotificationEvent& event);
    void shortNameInitialize(int, const INotificationEvent& event);
    void entryChanged(int, const INotificationEvent& event);
    void maskCancelled(int byte, const INotificationEvent& event);
    void maskAndAccepted(int byte, const INotificationEvent& event);
    void maskOrAccepted(int byte, const INotificationEvent& event);
    void closeMaskWindow(int byte, const INotificationEvent& event);

    // In the order of attaching.
    ConnectionList<PoAntNamesImpl> connections_{*this};
    PoAntNamesConn* selectionConn_ = nullptr;
    PoAntNamesConn* longNameConn_ = nullptr;
    PoAntNamesConn* shortNameConn_ = nullptr;
    IVBBusyFlag selectionBusy_, longNameBusy_, shortNameBusy_;

    PoAntNames* part_ = nullptr;
    unsigned long w_ = 0;
    QLabel* countLabel_ = nullptr;
    QLabel* shortLabel_ = nullptr;
    QLabel* longLabel_ = nullptr;
    QLabel* maskLabel_ = nullptr;
    INumericSpinButton* count_ = nullptr;
    QLineEdit* longName_ = nullptr;
    QLineEdit* shortName_ = nullptr;
    QPushButton* low_ = nullptr;
    QPushButton* update_ = nullptr;
    PoAntNamesContainer* container_ = nullptr;
    QPushButton* high_ = nullptr;
    std::unique_ptr<EntryVariable> entry_;
    std::unique_ptr<MaskVariable> mask_[2];
};
