#pragma once

#include <parts/MemberDispatch.hpp>

#include <parts/ConnectionList.hpp>
#include <parts/MemberConnection.hpp>

#include <gui/IVBFileDialog.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBVariablePartPointer.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class AdCtrl;
class FwInfo;
class FwWait;
class ICanvas;
class IVBNotebookPage;
class IVBPageHandler;
class IWindowPoster;
class KT840Base;
class KT840TypeLogic;
class QAction;
class QMenuBar;
class QTabWidget;
class QWidget;
class Tools;

class KT840BaseImpl;

// A connection of the main frame: runs one member of KT840BaseImpl.
using KT840BaseConn = MemberConnection<KT840BaseImpl>;

// The main frame's implementation: builds the window tree, menus, keys and
// notebook, creates the card model, the AdCtrl part and the pages, and wires
// the frame's reactions to its commands and to the model. The pages are the
// rows of pageTable(); everything the frame does per page follows from them.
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

    // Offsets from W of the menu items and windows. Pages 1 to 7 take
    // firstPage to menuFile - 1, later pages morePages and up, above every
    // other offset (pageOffset).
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
        morePages = 27,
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

    // One notebook page: its tab, its background, how its part is made and
    // what it is handed. pageRow<Page>(...) in KT840BaseImpl.cpp writes one.
    struct PageRow
    {
        enum class Background
        {
            paleGray, // the frame's
            own,      // the page's own colours
        };
        enum class Object
        {
            kT840TypeLogic,
            adCtrl,
        };
        const char* tabText;
        Background background;
        Object object; // what the page is handed
        std::type_index type;
        // The page part with identifier `id`, the notebook its parent and owner.
        std::function<ICanvas*(unsigned long id, QWidget* notebook)> create;
        std::function<void(ICanvas& page)> initializePart;
        // Gives the page its object (setKT840TypeLogic, setAdCtrl).
        std::function<void(KT840BaseImpl& impl, ICanvas& page)> handOver;
    };
    // The pages in tab order: the first built with the frame, each other one
    // when its tab is first shown.
    static const std::vector<PageRow>& pageTable();
    static std::size_t pageCount() { return pageTable().size(); }
    // The offset from W of page n's window (1-based).
    static unsigned long pageOffset(std::size_t n);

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
    // The page of class Page, a row of pageTable(); std::out_of_range for a
    // class that is none.
    template <class Page> Page& page()
    {
        return static_cast<Page&>(pageAt(pageIndex(typeid(Page))));
    }
    // The window of page 1 to pageCount(), null while it does not exist.
    QWidget* pageWindow(std::size_t page) const;

    QTabWidget* notebook() const { return notebook_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* menuItem(unsigned long offset) const;
    // The targets of the four variables.
    FwWait* waitWindow() const;
    FwInfo* infoWindow() const;
    IVBFileDialog* openDialog() const;
    IVBFileDialog* saveDialog() const;

private:
    using Connections = ConnectionList<KT840BaseImpl>;

    void buildSubparts();
    void connectSubparts();
    void buildMenus();
    void buildAccelerators();

    // The page of row `index` (0-based), made on first use.
    ICanvas& pageAt(std::size_t index);
    static std::size_t pageIndex(std::type_index type);
    // The create step of a page and its connect step, the hand-over.
    void createPage(std::size_t index);
    void connectPage(std::size_t index);
    // Asks for the object (which makes it on first use).
    void need(PageRow::Object object);
    // The hand-over connections of the pages given `object`.
    void makeHandOvers(PageRow::Object object);
    void handOver(int index, const INotificationEvent&);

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

    // Connections and busy flags.
    Connections frameConns_{*this};   // ready, factory and command reactions
    Connections modelConns_{*this};   // reactions to the model
    Connections waitVarConns_{*this}; // on the wait-window variable
    Connections openVarConns_{*this};
    Connections saveVarConns_{*this};
    Connections infoVarConns_{*this};
    Connections handOverConns_{*this};      // fired only, never attached
    std::vector<KT840BaseConn*> handOvers_; // a page's, once its object exists
    std::vector<IVBBusyFlag> handOverBusy_;
    IVBBusyFlag waitTextBusy_, progressTextBusy_, errorTextBusy_, readFileBusy_, writeFileBusy_;

    KT840Base* frame_ = nullptr;
    unsigned long w_ = 0;

    QMenuBar* menuBar_ = nullptr;
    QWidget* frameExtension_ = nullptr;
    QWidget* client_ = nullptr;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QTabWidget* notebook_ = nullptr;
    std::vector<std::unique_ptr<IVBNotebookPage>> pageSettings_;
    std::vector<ICanvas*> pages_;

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
