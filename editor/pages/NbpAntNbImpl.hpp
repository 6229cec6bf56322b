#pragma once

#include <parts/MemberDispatch.hpp>

#include <pages/NbpAntNbConn.hpp>
#include <parts/ConnectionList.hpp>

#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBVariablePartPointer.hpp>

#include <array>
#include <memory>

class IVBNotebookPage;
class IVBPageHandler;
class KT840TypeLogic;
class NbpAntNb;
class PoAntNames;
class QLabel;
class QTabWidget;

// Builds the antenna-names page (heading, inner notebook, four port parts)
// and binds port part N to the model's antListN and antCountN.
class NbpAntNbImpl : public IStandardNotifier, public MemberDispatch<NbpAntNbImpl>
{
public:
    using Variable = IVBVariablePartPointer<KT840TypeLogic>;
    static constexpr int ports = 4;

    NbpAntNbImpl();
    ~NbpAntNbImpl() override;

    // Stores the page's identifier as W and builds the page (once).
    void attachPart(NbpAntNb& part);

    // Create port part N when it does not exist yet.
    virtual void createPoAntNames1();
    virtual void createPoAntNames2();
    virtual void createPoAntNames3();
    virtual void createPoAntNames4();

    // The model variable, created on first need.
    Variable& variable();
    KT840TypeLogic* model() const;

    unsigned long windowId() const { return w_; }
    QLabel* heading() const { return heading_; }
    QTabWidget* notebook() const { return notebook_; }
    // Port part of port 1 to 4, null until created.
    PoAntNames* port(int n) const { return ports_[static_cast<std::size_t>(n - 1)]; }

private:
    void buildSubparts();
    void createPoAntNames(int n);
    void createKT840TypeLogic();
    void connectKT840TypeLogic();

    // Connection actions for port `n`.
    void listToPort(int n, const INotificationEvent& event);
    void portToList(int n, const INotificationEvent& event);
    void listInitialize(int n, const INotificationEvent& event);
    void countToPort(int n, const INotificationEvent& event);
    void portToCount(int n, const INotificationEvent& event);
    void countInitialize(int n, const INotificationEvent& event);
    void merge(int n, const INotificationEvent& event);
    void modelChanged(int, const INotificationEvent& event);

    ConnectionList<NbpAntNbImpl> connections_{*this};
    std::array<NbpAntNbConn*, ports> portToList_{};
    std::array<NbpAntNbConn*, ports> portToCount_{};
    std::array<IVBBusyFlag, ports> listBusy_;
    std::array<IVBBusyFlag, ports> countBusy_;

    NbpAntNb* part_ = nullptr;
    unsigned long w_ = 0;
    QLabel* heading_ = nullptr;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QTabWidget* notebook_ = nullptr;
    std::array<std::unique_ptr<IVBNotebookPage>, ports> pages_;
    std::array<PoAntNames*, ports> ports_{};
    std::unique_ptr<Variable> variable_;
};
