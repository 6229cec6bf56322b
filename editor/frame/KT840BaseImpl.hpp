#pragma once

#include <parts/MemberDispatch.hpp>

#include <frame/KT840BaseConn.hpp>
#include <parts/ConnectionList.hpp>

#include <gui/IVBFileDialog.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBVariablePartPointer.hpp>

#include <array>
#include <memory>
#include <vector>

class AdCtrl;
class FwInfo;
class FwWait;
class IVBNotebookPage;
class IVBPageHandler;
class IWindowPoster;
class KT840Base;
class KT840TypeLogic;
class NbpAdmin;
class NbpAntNb;
class NbpCalibrNb;
class NbpPW840;
class NbpPortCount;
class NbpRotor;
class QAction;
class QMenuBar;
class QTabWidget;
class QWidget;
class Tools;

// The main frame's implementation: builds the window tree, menus, keys and
// notebook, creates the card model, the AdCtrl part and the pages, and wires
// the frame's reactions to its commands and to the model.
//
// The model's transfer worker reaches the window thread only through the
// poster, a queued call on a context object of this implementation.
// Destruction: a running transfer is stopped and joined first; then the
// connections are detached, the windows and pages deleted, and only then the
// model and the AdCtrl part, so nothing observes a deleted part.
//
// KT840BaseImpl.cpp builds the frame, its pages, subparts and factories;
// KT840BaseImplReactions.cpp holds the frame reactions, the model reactions
// and the way back from the windows to the model.
class KT840BaseImpl : public IStandardNotifier, public MemberDispatch<KT840BaseImpl>
{
public:
    static constexpr INotificationId newFwWait_FactoryCreatedId =
        "KT840BaseImpl::newFwWait_FactoryCreatedId";
    static constexpr INotificationId newFileOpenDialog_FactoryCreatedId =
        "KT840BaseImpl::newFileOpenDialog_FactoryCreatedId";
    static constexpr INotificationId newFileSaveDialog_FactoryCreatedId =
        "KT840BaseImpl::newFileSaveDialog_FactoryCreatedId";
    static constexpr INotificationId newFwInfo_FactoryCreatedId =
        "KT840BaseImpl::newFwInfo_FactoryCreatedId";

    // Offsets from W of the menu items and windows.
    enum Offset : unsigned long
    {
        frameExtension = 1,
        notebookId = 2,
        firstPage = 3,
        menuFile = 10,
        menuTransfer = 11,
        menuHelp = 12,
        menuOpen = 14,
        menuNew = 15,
        menuSaveAs = 17,
        menuExit = 19,
        waitWindowId = 20,
        menuReadCard = 22,
        menuWriteCard = 23,
        menuEjectCard = 25,
        infoWindowId = 26,
    };

    // The menu bar in the order its items are added. A row without text is a
    // separator; parent 0 means the bar itself.
    struct MenuRow
    {
        unsigned long offset;
        unsigned long parent;
        const char* text;
        const char* name;
    };
    static const std::vector<MenuRow>& menuTable();
    // The keys in the order they are added; each sends its item's command.
    struct KeyRow
    {
        const char* key;
        unsigned long command;
    };
    static const std::vector<KeyRow>& acceleratorTable();
    static constexpr std::array<const char*, 6> tabTexts = {
        "1. Location of Rotators", "2. Type of Rotators", "3. Control Ports",
        "4. Port Names",           "5. Calibration",      "6. Admin"};

    KT840BaseImpl();
    ~KT840BaseImpl() override;

    void attachPart(KT840Base& frame);

    // Factories: each makes a new object and announces it.
    FwWait* newFwWait();
    IVBFileDialog* newFileOpenDialog();
    IVBFileDialog* newFileSaveDialog();
    FwInfo* newFwInfo();

    // Subparts; the lazy ones are created on first use.
    KT840TypeLogic& kT840TypeLogic();
    AdCtrl& adCtrl();
    Tools& tools();
    Tools& tools2();
    NbpPW840& nbpPW840();
    NbpRotor& nbpRotor();
    NbpPortCount& nbpPortCount();
    NbpAntNb& nbpAntNb();
    NbpCalibrNb& nbpCalibrNb();
    NbpAdmin& nbpAdmin();
    // The window of page 1 to 6, null while it does not exist.
    QWidget* pageWindow(int page) const;

    QTabWidget* notebook() const { return notebook_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* menuItem(unsigned long offset) const;
    // The targets of the four variables.
    FwWait* waitWindow() const;
    FwInfo* infoWindow() const;
    IVBFileDialog* openDialog() const;
    IVBFileDialog* saveDialog() const;

private:
    using Member = KT840BaseConn::Member;
    using Connections = ConnectionList<KT840BaseImpl>;

    void buildSubparts();
    void connectSubparts();
    void buildMenus();
    void buildAccelerators();

    template <class Page> Page& page(int n, void (KT840BaseImpl::*create)());
    template <class Page> void createPage(int n, void (KT840BaseImpl::*connectStep)());
    void createNbpPW840();
    void connectNbpPW840();
    void createNbpRotor();
    void connectNbpRotor();
    void createNbpPortCount();
    void connectNbpPortCount();
    void createNbpAntNb();
    void connectNbpAntNb();
    void createNbpCalibrNb();
    void connectNbpCalibrNb();
    void createNbpAdmin();
    void connectNbpAdmin();
    void createKT840TypeLogic();
    void connectKT840TypeLogic();
    void createFwWaitVariable();
    void connectFwWaitVariable();
    void createOpenDialogVariable();
    void createSaveDialogVariable();
    void createFwInfoVariable();
    void connectFwInfoVariable();
    void createTools();
    void createAdCtrl();
    void createTools2();

    IVBVariablePartPointer<FwWait>& waitVariable();
    IVBVariablePartPointer<IVBFileDialog>& openVariable();
    IVBVariablePartPointer<IVBFileDialog>& saveVariable();
    IVBVariablePartPointer<FwInfo>& infoVariable();
    IVBFileDialog* newFileDialog(IVBFileDialog::Mode mode, const char* okText, const char* title,
                                 std::unique_ptr<IVBFileDialog>& slot, INotificationId announce);

    // Frame reactions.
    void layoutNotebook(const INotificationEvent&);
    void initModel(const INotificationEvent&);
    void takeWaitWindow(const INotificationEvent&);
    void showWaitWindow(const INotificationEvent&);
    void takeInfoWindow(const INotificationEvent&);
    void makeInfoWindow(const INotificationEvent&);
    void centreFrame(const INotificationEvent&);
    void takeSaveDialog(const INotificationEvent&);
    void showSaveDialog(const INotificationEvent&);
    void takeOpenDialog(const INotificationEvent&);
    void showOpenDialog(const INotificationEvent&);
    void onExit(const INotificationEvent&);
    void onWriteCardWindow(const INotificationEvent&);
    void onWriteCard(const INotificationEvent&);
    void onReadCardWindow(const INotificationEvent&);
    void onReadCard(const INotificationEvent&);
    void onOpen(const INotificationEvent&);
    void onNew(const INotificationEvent&);
    void onSaveAs(const INotificationEvent&);
    void onEject(const INotificationEvent&);
    void onHelp(const INotificationEvent&);
    bool isCommand(const INotificationEvent& event, unsigned long offset) const;

    // Model reactions.
    void closeWaitWindow(const INotificationEvent&);
    void waitTextToWindow(const INotificationEvent&);
    void busyToReadItem(const INotificationEvent&);
    void busyToWriteItem(const INotificationEvent&);
    void errorTextToWindow(const INotificationEvent&);
    void progressTextToWindow(const INotificationEvent&);
    void placeInfoWindow(const INotificationEvent&);
    void showInfoWindow(const INotificationEvent&);
    void readFileToDialog(const INotificationEvent&);
    void writeFileToDialog(const INotificationEvent&);
    void busyToEjectItem(const INotificationEvent&);
    void busyToItem(unsigned long offset);

    // Window to model, and the variables' initialize events.
    void waitTextToModel(const INotificationEvent&);
    void progressTextToModel(const INotificationEvent&);
    void errorTextToModel(const INotificationEvent&);
    void waitWindowInitialize(const INotificationEvent&);
    void infoWindowInitialize(const INotificationEvent&);
    void openDialogToModel(const INotificationEvent&);
    void saveDialogToModel(const INotificationEvent&);
    void openDialogInitialize(const INotificationEvent&);
    void saveDialogInitialize(const INotificationEvent&);

    void handOver(int index);
    // Hand-overs of the model (pages 1 to 5) and the AdCtrl part (page 6).
    void handOverNbpPW840(const INotificationEvent&);
    void handOverNbpRotor(const INotificationEvent&);
    void handOverNbpPortCount(const INotificationEvent&);
    void handOverNbpAntNb(const INotificationEvent&);
    void handOverNbpCalibrNb(const INotificationEvent&);
    void handOverNbpAdmin(const INotificationEvent&);

    // Connections and busy flags.
    Connections frameConns_{*this};   // ready, factory and command reactions
    Connections modelConns_{*this};   // reactions to the model
    Connections waitVarConns_{*this}; // on the wait-window variable
    Connections openVarConns_{*this};
    Connections saveVarConns_{*this};
    Connections infoVarConns_{*this};
    Connections handOverConns_{*this}; // fired only, never attached
    std::array<KT840BaseConn*, 6> handOvers_{};
    std::array<IVBBusyFlag, 6> handOverBusy_;
    IVBBusyFlag waitTextBusy_, progressTextBusy_, errorTextBusy_, readFileBusy_, writeFileBusy_;

    KT840Base* frame_ = nullptr;
    unsigned long w_ = 0;

    QMenuBar* menuBar_ = nullptr;
    QWidget* frameExtension_ = nullptr;
    QWidget* client_ = nullptr;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QTabWidget* notebook_ = nullptr;
    std::array<std::unique_ptr<IVBNotebookPage>, 6> pageSettings_;
    std::array<QWidget*, 6> pages_{};

    std::unique_ptr<IWindowPoster> poster_;
    std::unique_ptr<KT840TypeLogic> model_;

    std::unique_ptr<IVBVariablePartPointer<FwWait>> waitVar_;
    std::unique_ptr<IVBVariablePartPointer<IVBFileDialog>> openVar_;
    std::unique_ptr<IVBVariablePartPointer<IVBFileDialog>> saveVar_;
    std::unique_ptr<IVBVariablePartPointer<FwInfo>> infoVar_;

    std::unique_ptr<Tools> tools_;
    std::unique_ptr<AdCtrl> adCtrl_;
    std::unique_ptr<Tools> tools2_;

    // What the factories made; each replaces the previous one.
    std::unique_ptr<FwWait> wait_;
    std::unique_ptr<FwInfo> info_;
    std::unique_ptr<IVBFileDialog> openSettings_;
    std::unique_ptr<IVBFileDialog> saveSettings_;
    // Settings replaced while a dialog was open; freed when none is.
    std::vector<std::unique_ptr<IVBFileDialog>> retiredSettings_;
    int dialogsShowing_ = 0;
};
