#pragma once

#include <parts/MemberDispatch.hpp>

#include <parts/ConnectionList.hpp>
#include <parts/MemberConnection.hpp>
#include <windows/CentringTools.hpp>

#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBusyFlag.hpp>

#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class BitSelector;
class FwBitSelector;
class IMultiCellCanvas;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class Tools;

class FwBitSelectorImpl;

// A connection of the mask editor: runs one member of FwBitSelectorImpl
// with the bit position it serves.
using FwBitSelectorConn = MemberConnection<FwBitSelectorImpl>;

// Builds the mask editor's controls, owns its BitSelector and Tools parts and
// wires the bindings between the boxes, the texts and the model.
class FwBitSelectorImpl : public IStandardNotifier, public MemberDispatch<FwBitSelectorImpl>
{
public:
    FwBitSelectorImpl();
    ~FwBitSelectorImpl() override;

    // Stores the window's identifier as W and builds the window (once).
    void attachPart(FwBitSelector& part);

    // Created on first access (the Tools part centres the window).
    BitSelector& bitSelector();
    Tools& tools();

    unsigned long windowId() const { return w_; }
    QCheckBox* useBox(int bit) const { return use_[static_cast<std::size_t>(bit)]; }
    QCheckBox* setClrBox(int bit) const { return setClr_[static_cast<std::size_t>(bit)]; }
    QLabel* andMaskText() const { return andMaskText_; }
    QLabel* orMaskText() const { return orMaskText_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void buildSubparts();
    void connectSubparts();
    void widenForGrid();
    void createBitSelector();
    void connectBitSelector();

    // Connection actions; `bit` is the bit position, 0 where none.
    void centre(int bit, const INotificationEvent& event);
    void masksToBoxes(int bit, const INotificationEvent& event);
    void useBoxToModel(int bit, const INotificationEvent& event);
    void setClrBoxToModel(int bit, const INotificationEvent& event);
    void useBoxToSetClrEnabled(int bit, const INotificationEvent& event);
    void setClrEnabledToUseBox(int bit, const INotificationEvent& event);
    void cancelPressed(int bit, const INotificationEvent& event);
    void okPressed(int bit, const INotificationEvent& event);
    void useToBox(int bit, const INotificationEvent& event);
    void bitToBox(int bit, const INotificationEvent& event);
    void andMaskTextToLabel(int bit, const INotificationEvent& event);
    void orMaskTextToLabel(int bit, const INotificationEvent& event);
    void andMaskChanged(int bit, const INotificationEvent& event);
    void orMaskChanged(int bit, const INotificationEvent& event);

    // In the order of attaching.
    ConnectionList<FwBitSelectorImpl> connections_{*this};
    std::vector<FwBitSelectorConn*> useToModel_, setClrToModel_, useToEnabled_;
    std::array<IVBBusyFlag, 8> useBusy_, bitBusy_, enabledBusy_;
    IVBBusyFlag andTextBusy_, orTextBusy_;

    FwBitSelector* part_ = nullptr;
    unsigned long w_ = 0;
    QPointer<QWidget> client_;
    IMultiCellCanvas* grid_ = nullptr;
    std::array<QCheckBox*, 8> use_{};
    std::array<QCheckBox*, 8> setClr_{};
    QLabel* andMaskText_ = nullptr;
    QLabel* orMaskText_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QPointer<QWidget>> controls_; // in the order of creation
    std::unique_ptr<BitSelector> bitSelector_;
    CentringTools centring_;
};
