#pragma once

#include <model/AntList.hpp>
#include <pages/PageImpl.hpp>
#include <parts/ConnectionList.hpp>

#include <parts/IStandardNotifier.hpp>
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

class IVBBinding;

// Builds the controls of a port antenna-name part and wires its connections:
// the selected row's entry in the entry variable (the page frame's object
// variable), its names bound to the two fields, and the mask windows of the
// low and the high byte.
class PoAntNamesImpl : public PageImpl<PoAntNamesImpl, NameObject>, public IStandardNotifier
{
public:
    // Data: the new mask window (FwBitSelector*).
    static constexpr INotificationId newFwBitSelector1_FactoryCreatedId =
        "PoAntNamesImpl::newFwBitSelector1_FactoryCreatedId";
    static constexpr INotificationId newFwBitSelector2_FactoryCreatedId =
        "PoAntNamesImpl::newFwBitSelector2_FactoryCreatedId";

    using MaskVariable = IVBVariablePartPointer<FwBitSelector>;

    PoAntNamesImpl();
    ~PoAntNamesImpl() override;

    // The entry variable's build step (it runs while the part is built, by
    // the first binding) and its connect step: the selection and both name
    // fields reach the entry.
    void createNameObject() { buildVariable(); }
    void connectNameObject();

    // Opens the mask window of the low (high) byte of the entry held; with no
    // entry it does nothing. A window of that byte still open is closed.
    virtual void newFwBitSelector1();
    virtual void newFwBitSelector2();

    // Shows `list`; the entry held is then the one on the row that was
    // selected, when the new list has that row, else none.
    void setItems(AntListPtr list);

    // Created on first need.
    MaskVariable& maskVariable(int byte);
    NameObject* entry() const { return currentTarget(); }
    // The newest mask window of the byte (1 low, 2 high), null when none.
    FwBitSelector* maskWindow(int byte) const;

    INumericSpinButton* countSpin() const { return count_; }
    QLineEdit* longNameField() const { return longName_; }
    QLineEdit* shortNameField() const { return shortName_; }
    QPushButton* lowByteButton() const { return low_; }
    QPushButton* updateButton() const { return update_; }
    PoAntNamesContainer* container() const { return container_; }
    QPushButton* highByteButton() const { return high_; }

protected:
    void buildSubparts() override;
    void createVariable() override { createNameObject(); }
    void connectVariable() override { connectNameObject(); }

private:
    void createFwBitSelector(int byte);
    void newFwBitSelector(int byte);

    // Connection actions; `byte` is the mask byte (1 low, 2 high), 0 where none.
    void windowCreated(int byte, const INotificationEvent& event);
    void selectionToEntry();
    void openMaskWindow(int byte, const INotificationEvent& event);
    void activateMaskWindow(int byte, const INotificationEvent& event);
    void updatePressed(int, const INotificationEvent& event);
    void countChanged(int, const INotificationEvent& event);
    void itemsChanged(int, const INotificationEvent& event);
    void highEnabledChanged(int, const INotificationEvent& event);
    void entryChanged();
    void maskCancelled(int byte, const INotificationEvent& event);
    void maskAndAccepted(int byte, const INotificationEvent& event);
    void maskOrAccepted(int byte, const INotificationEvent& event);
    void closeMaskWindow(int byte, const INotificationEvent& event);

    // The part's other connections (windows, buttons, promoted events), in
    // the order of attaching; the index of one is the mask byte it serves
    // (1 low, 2 high) where that matters.
    ConnectionList<PoAntNamesImpl> connections_{*this};
    // Bindings of the selection and the two names.
    IVBBinding* selection_ = nullptr;
    IVBBinding* longNameBinding_ = nullptr;
    IVBBinding* shortNameBinding_ = nullptr;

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
    std::unique_ptr<MaskVariable> mask_[2];
};
