/*
 * Builds and runs the card editor's main frame: a menu bar and shortcut keys made from static
 * tables, and a tab notebook whose pages come from a page table and are created only when first
 * needed. The model (KT840TypeLogic), AdCtrl and Tools parts are also made only when first asked
 * for. The frame's ready and command events, the model's notifications and the factory-created
 * events of the wait, info and file-dialog windows are wired to member reactions through
 * connection groups. Each page gets its object through a hand-over connection, which is made once
 * that object exists and fired when the page is connected. Each build runs inside an
 * IVBCreationBracket, given the matching connect step where there is one. The destructor detaches
 * connections first, then frees the windows and pages, then the model, AdCtrl and Tools.
 */
#include <frame/KT840BaseImpl.hpp>

#include <admin/NbpAdmin.hpp>
#include <frame/KT840Base.hpp>
#include <gui/IAcceleratorFilter.hpp>
#include <gui/ICanvas.hpp>
#include <gui/IColor.hpp>
#include <gui/ILooks.hpp>
#include <gui/IVBNotebookPage.hpp>
#include <gui/IVBPageHandler.hpp>
#include <gui/IWindow.hpp>
#include <gui/IWindowPoster.hpp>
#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/Tools.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpCalibrNb.hpp>
#include <pages/NbpPW840.hpp>
#include <pages/NbpPortCount.hpp>
#include <pages/NbpRotor.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwInfo.hpp>
#include <windows/FwWait.hpp>
#include <windows/WindowTools.hpp>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace
{

// "~" marks the mnemonic; Qt marks it with "&" (a literal "&" is doubled).
QString menuText(const char* text)
{
    QString t = QString::fromLatin1(text);
    // Doubling comes first so the "&" made from "~" below is not doubled too: "Save ~as..."
    // becomes "Save &as...", while "A&B" becomes "A&&B".
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    t.replace(QLatin1Char('~'), QLatin1Char('&'));
    return t;
}

} // namespace

const std::vector<KT840BaseImpl::MenuRow>& KT840BaseImpl::menuTable()
{
    // Read in order by buildMenus: a parent of 0 puts the row on the menu bar, and a null text
    // makes a separator under its parent. The part after the tab is only the key hint shown in the
    // menu; the key itself comes from the accelerator table.
    static const std::vector<MenuRow> rows = {
        {menuFile, 0, "~File", "MIFile"},
        {menuOpen, menuFile, "~Open... \tCtrl+O", "MIOpen"},
        {menuNew, menuFile, "~New \tCtrl+N", "MINew"},
        {16, menuFile, nullptr, "MISeparator1"},
        {menuSaveAs, menuFile, "Save ~as... \tCtrl+S", "MISaveAs"},
        {18, menuFile, nullptr, "MISeparator2"},
        {menuExit, menuFile, "E~xit \tF3", "MIExit"},
        {menuTransfer, 0, "~Transfer", "MITransfer"},
        {menuReadCard, menuTransfer, "~Read Card \tCtrl+R", "MIReadCard"},
        {menuWriteCard, menuTransfer, "~Write Card \tCtrl+W", "MIWriteCard"},
        {24, menuTransfer, nullptr, "MISeparator3"},
        {menuEjectCard, menuTransfer, "Eject Card \tCtrl+E", "MIEjectCard"},
        {menuHelp, 0, "Help", "MIHelp"},
    };
    return rows;
}

const std::vector<KT840BaseImpl::KeyRow>& KT840BaseImpl::acceleratorTable()
{
    // buildAccelerators gives each key to the menu item with the same offset; a key whose item
    // cannot be found is skipped.
    static const std::vector<KeyRow> rows = {
        {"Ctrl+O", menuOpen},      {"Ctrl+N", menuNew},      {"Ctrl+S", menuSaveAs},
        {"F3", menuExit},          {"Ctrl+R", menuReadCard}, {"Ctrl+W", menuWriteCard},
        {"Ctrl+E", menuEjectCard}, {"F1", menuHelp},
    };
    return rows;
}

namespace
{

// Picks the object that a page is handed; pageRow's static_assert admits only AdCtrl and
// KT840TypeLogic, so the else branch always means the model.
template <class Object> Object& objectOf(KT840BaseImpl& impl)
{
    if constexpr (std::is_same_v<Object, AdCtrl>)
        return impl.adCtrl();
    else
        return impl.kT840TypeLogic();
}

// The row of page part Page, which is handed its object by `setObject`.
template <class Page, class Setter, class Object>
KT840BaseImpl::PageRow pageRow(const char* tabText, KT840BaseImpl::PageRow::Background background,
                               Page& (Setter::*setObject)(Object*))
{
    static_assert(std::is_same_v<Object, KT840TypeLogic> || std::is_same_v<Object, AdCtrl>);
    using Row = KT840BaseImpl::PageRow;
    // The lambdas close over Page, so page classes that differ can share one row type and one
    // vector; the notebook serves as both parent and owner of the new page.
    return Row{
        tabText,
        background,
        std::is_same_v<Object, AdCtrl> ? Row::Object::adCtrl : Row::Object::kT840TypeLogic,
        typeid(Page),
        [](unsigned long id, QWidget* notebook) -> ICanvas* {
            return new Page(id, notebook, notebook, Page::defaultFramingSpec(),
                            ICanvas::defaultStyle());
        },
        [](ICanvas& page) { static_cast<Page&>(page).initializePart(); },
        [setObject](KT840BaseImpl& impl, ICanvas& page)
        { (static_cast<Page&>(page).*setObject)(&objectOf<Object>(impl)); },
    };
}

} // namespace

const std::vector<KT840BaseImpl::PageRow>& KT840BaseImpl::pageTable()
{
    using enum PageRow::Background;
    // Row order gives the tab order and the index into pages_, pageSettings_ and handOvers_; the
    // 5th and 6th pages keep their own background.
    static const std::vector<PageRow> rows = {
        pageRow<NbpPW840>("1. Location of Rotators", paleGray, &NbpPW840::setKT840TypeLogic),
        pageRow<NbpRotor>("2. Type of Rotators", paleGray, &NbpRotor::setKT840TypeLogic),
        pageRow<NbpPortCount>("3. Control Ports", paleGray, &NbpPortCount::setKT840TypeLogic),
        pageRow<NbpAntNb>("4. Port Names", paleGray, &NbpAntNb::setKT840TypeLogic),
        pageRow<NbpCalibrNb>("5. Calibration", own, &NbpCalibrNb::setKT840TypeLogic),
        pageRow<NbpAdmin>("6. Admin", own, &NbpAdmin::setAdCtrl),
    };
    return rows;
}

unsigned long KT840BaseImpl::pageOffset(std::size_t n)
{
    // n counts from 1. With k = menuFile - firstPage, page 1 gets firstPage and page k gets
    // menuFile - 1; page k+1 continues at morePages, so page offsets never reach the menu offsets.
    constexpr std::size_t firstSlots = menuFile - firstPage;
    return n <= firstSlots ? firstPage + n - 1 : morePages + (n - firstSlots - 1);
}

// The per-page vectors are sized to the page table at once, so every page index is valid before
// any page exists.
KT840BaseImpl::KT840BaseImpl()
    : handOvers_(pageCount()), handOverBusy_(pageCount()), pageSettings_(pageCount()),
      pages_(pageCount()), poster_(std::make_unique<IWindowPoster>())
{
}

KT840BaseImpl::~KT840BaseImpl()
{
    // A running transfer ends first; what it still posts is dropped.
    if (model_)
        model_->stopTransfer();
    poster_.reset();

    // Connections are detached before the parts they join are destroyed, so no reaction runs on an
    // object that is being torn down.
    infoVarConns_.detachAll();
    saveVarConns_.detachAll();
    openVarConns_.detachAll();
    waitVarConns_.detachAll();
    modelConns_.detachAll();
    // handOvers_ holds plain pointers into handOverConns_; they are cleared before that group lets
    // go of its connections.
    std::fill(handOvers_.begin(), handOvers_.end(), nullptr);
    handOverConns_.detachAll();
    // The page handler stops before the notebook it serves is deleted below.
    if (pageHandler_)
        pageHandler_->stop();
    pageHandler_.reset();
    frameConns_.detachAll();
    delete menuBar_;
    menuBar_ = nullptr;

    // Windows and pages, which observe the model and AdCtrl, go first.
    wait_.reset();
    info_.reset();
    retiredSettings_.clear();
    openSettings_.reset();
    saveSettings_.reset();
    infoVar_.reset();
    saveVar_.reset();
    openVar_.reset();
    waitVar_.reset();
    // Pages go from last to first, each together with its tab settings, and all of them before the
    // notebook that parents them.
    for (std::size_t i = pages_.size(); i-- > 0;)
    {
        delete pages_[i];
        pages_[i] = nullptr;
        pageSettings_[i].reset();
    }
    // Deleting a Qt child removes it from its parent, so the notebook deleted here is not touched
    // again when client_ goes.
    delete notebook_;
    notebook_ = nullptr;
    delete client_;
    client_ = nullptr;
    delete frameExtension_;
    frameExtension_ = nullptr;

    // Then the model (it lets go of AdCtrl), AdCtrl and the Tools parts.
    model_.reset();
    tools2_.reset();
    adCtrl_.reset();
    tools_.reset();
}

void KT840BaseImpl::attachPart(KT840Base& frame)
{
    // w_ is the base of every id made here (menu items, notebook, pages, windows), so it must be
    // set before buildSubparts.
    w_ = frame.id();
    enableNotification();
    frame_ = &frame;
    buildSubparts();
}

// ---- Building ---------------------------------------------------------------

void KT840BaseImpl::buildSubparts()
{
    // notebook_ doubles as the built flag: a second call does nothing.
    if (notebook_)
        return;
    // The bracket is handed connectSubparts, which needs the menu items built below.
    IVBCreationBracket bracket([this] { connectSubparts(); });

    buildMenus();
    buildAccelerators();

    frameExtension_ = new QWidget(frame_);
    IWindow::identify(frameExtension_, "frameExtension", w_ + frameExtension);
    frameExtension_->hide();
    client_ = new QWidget(frame_);
    IWindow::identify(client_, "client", IWindow::clientId);
    notebook_ = new QTabWidget(client_);
    IWindow::identify(notebook_, "notebook", w_ + notebookId);
    pageHandler_ = std::make_unique<IVBPageHandler>(notebook_);

    // The first page now (and with it the model and AdCtrl), then every tab.
    const std::vector<PageRow>& rows = pageTable();
    // Page 0's settings must exist before pageAt(0), because createPage hands the new page to
    // pageSettings_[0]; its tab text follows afterwards.
    pageSettings_[0] = std::make_unique<IVBNotebookPage>(notebook_);
    pageAt(0);
    pageSettings_[0]->setTabText(QString::fromLatin1(rows[0].tabText));
    for (std::size_t i = 1; i < rows.size(); ++i)
        pageSettings_[i] =
            std::make_unique<IVBNotebookPage>(notebook_, QString::fromLatin1(rows[i].tabText));
    // Each tab's callback builds its page on demand; createPage returns at once for page 0 and for
    // any page already made.
    for (std::size_t i = 0; i < rows.size(); ++i)
        pageHandler_->addPage(*pageSettings_[i], [this, i] { createPage(i); });

    ILooks::setBackground(notebook_, IColor::paleGray(), ILooks::Fill::windowAndButtons);
    auto* layout = new QVBoxLayout(client_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notebook_);
    frame_->enableNotification();
    frame_->setClient(client_);
    frame_->setBackgroundColor(IColor::paleGray());
    frame_->setFont(ILooks::arial(10, QFont::Bold));
    // The tabs show the frame's font, the pages the same without its bold.
    notebook_->setFont(ILooks::arial(10, QFont::Normal));
    notebook_->tabBar()->setFont(ILooks::arial(10, QFont::Bold));

    // Frame reactions, in their order.
    KT840Base& f = *frame_;
    // Reactions that share one event run in connection order. On ready: lay out the notebook,
    // initialise the model, make the info window, centre the frame. Each factory-created event
    // first stores its window, then shows it. Every command event reaches all ten command
    // reactions in the order listed.
    frameConns_.connect(f, IVBMiscellaneousIds::readyId, &KT840BaseImpl::layoutNotebook);
    frameConns_.connect(f, IVBMiscellaneousIds::readyId, &KT840BaseImpl::initModel);
    frameConns_.connect(*this, newFwWait_FactoryCreatedId, &KT840BaseImpl::takeWaitWindow);
    frameConns_.connect(*this, newFwWait_FactoryCreatedId, &KT840BaseImpl::showWaitWindow);
    frameConns_.connect(*this, newFwInfo_FactoryCreatedId, &KT840BaseImpl::takeInfoWindow);
    frameConns_.connect(f, IVBMiscellaneousIds::readyId, &KT840BaseImpl::makeInfoWindow);
    frameConns_.connect(f, IVBMiscellaneousIds::readyId, &KT840BaseImpl::centreFrame);
    frameConns_.connect(*this, newFileSaveDialog_FactoryCreatedId, &KT840BaseImpl::takeSaveDialog);
    frameConns_.connect(*this, newFileSaveDialog_FactoryCreatedId, &KT840BaseImpl::showSaveDialog);
    frameConns_.connect(*this, newFileOpenDialog_FactoryCreatedId, &KT840BaseImpl::takeOpenDialog);
    frameConns_.connect(*this, newFileOpenDialog_FactoryCreatedId, &KT840BaseImpl::showOpenDialog);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onExit);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onWriteCardWindow);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onWriteCard);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onReadCardWindow);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onReadCard);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onOpen);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onNew);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onSaveAs);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onEject);
    frameConns_.connect(f, KT840Base::commandId, &KT840BaseImpl::onHelp);

    // Makes sure the model, and through it AdCtrl, exists when building ends, whichever object
    // page 0 needed.
    kT840TypeLogic();
}

void KT840BaseImpl::buildMenus()
{
    menuBar_ = new QMenuBar(frame_);
    IWindow::identify(menuBar_, "menuBar", 0);
    // Offsets of the submenus made so far, so a later row can find its parent; the table must list
    // a submenu before its items.
    std::vector<std::pair<unsigned long, QMenu*>> submenus;
    for (const MenuRow& row : menuTable())
    {
        QMenu* parent = nullptr;
        for (auto& [offset, menu] : submenus)
            if (offset == row.parent)
                parent = menu;
        QAction* action = nullptr;
        // Every top-level row opens a submenu except Help, which stays a plain menu-bar item that
        // sends its command when clicked.
        const bool opensSubmenu = row.parent == 0 && row.offset != menuHelp;
        if (opensSubmenu)
        {
            auto* menu = new QMenu(menuText(row.text), menuBar_);
            menu->setFont(ILooks::arial(10, QFont::Bold));
            menuBar_->addMenu(menu);
            submenus.emplace_back(row.offset, menu);
            action = menu->menuAction();
        }
        else if (!row.text)
        {
            action = parent->addSeparator();
        }
        else
        {
            action = new QAction(menuText(row.text), frame_);
            if (parent)
                parent->addAction(action);
            else
                menuBar_->addAction(action);
            frame_->addAction(action); // its key works without opening the menu
            // Each item sends the frame's id base plus its offset; Open, for example, sends w_ +
            // menuOpen.
            const unsigned long id = w_ + row.offset;
            QObject::connect(action, &QAction::triggered, frame_,
                             [this, id] { frame_->command(id); });
        }
        // Every action gets a name and id, submenu actions and separators included, so that
        // menuItem can find it later.
        IWindow::identify(action, QString::fromLatin1(row.name), w_ + row.offset);
    }
    frame_->setMenuBar(menuBar_);
}

void KT840BaseImpl::buildAccelerators()
{
    for (const KeyRow& key : acceleratorTable())
    {
        if (QAction* action = menuItem(key.command))
        {
            action->setShortcut(QKeySequence(QString::fromLatin1(key.key)));
            // WindowShortcut lets a key work anywhere in the frame, not only while its menu is
            // open.
            action->setShortcutContext(Qt::WindowShortcut);
        }
    }
    // The keys act from every control of the frame, entry fields too.
    IAcceleratorFilter::install(frame_);
}

void KT840BaseImpl::connectSubparts()
{
    // Runs at the close of the build bracket, when all three items exist.
    busyToItem(menuReadCard);
    busyToItem(menuWriteCard);
    busyToItem(menuEjectCard);
}

QAction* KT840BaseImpl::menuItem(unsigned long offset) const
{
    // Items were created with the frame as parent, so they are searched first; submenu actions
    // belong to their menus, so they are searched second. The first matching id wins, and before
    // attachPart the result is null.
    if (!frame_)
        return nullptr;
    for (QAction* a : frame_->findChildren<QAction*>())
        if (IWindow::id(a) == w_ + offset)
            return a;
    if (menuBar_)
        for (QMenu* m : menuBar_->findChildren<QMenu*>())
            if (IWindow::id(m->menuAction()) == w_ + offset)
                return m->menuAction();
    return nullptr;
}

// ---- Pages ------------------------------------------------------------------

ICanvas& KT840BaseImpl::pageAt(std::size_t index)
{
    // at() throws for an index past the page table; an existing page is returned as it is.
    if (!pages_.at(index))
        createPage(index);
    return *pages_[index];
}

std::size_t KT840BaseImpl::pageIndex(std::type_index type)
{
    const std::vector<PageRow>& rows = pageTable();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type == type)
            return i;
    // Only classes listed in the page table have an index.
    throw std::out_of_range("KT840BaseImpl: no page of this class");
}

QWidget* KT840BaseImpl::pageWindow(std::size_t page) const
{
    // Counts pages from 1: page 1 is pages_[0]. Page 0, a number past the count, or a page not
    // built yet all give null.
    return page >= 1 && page <= pages_.size() ? pages_[page - 1] : nullptr;
}

void KT840BaseImpl::createPage(std::size_t index)
{
    // Guards against a double build, since both pageAt and the notebook's tab callback can ask for
    // the same page.
    if (pages_[index])
        return;
    const PageRow& row = pageTable()[index];
    IVBCreationBracket bracket([this, index] { connectPage(index); });
    // pageOffset counts from 1, so index 0 gets the page-1 id.
    ICanvas* p = row.create(w_ + pageOffset(index + 1), notebook_);
    p->setObjectName(QString::fromLatin1(row.tabText));
    pages_[index] = p;
    pageSettings_[index]->setPageWindow(p);
    if (row.background == PageRow::Background::paleGray)
        p->setBackgroundColor(IColor::paleGray());
    row.initializePart(*p);
    // The page's object must exist before connectPage fires the hand-over, because only making
    // that object creates the hand-over connection.
    need(row.object);
}

// The hand-over exists once the page's object does.
void KT840BaseImpl::connectPage(std::size_t index)
{
    // Makes the object again if needed, so handOvers_[index] is set before it fires.
    need(pageTable()[index].object);
    handOvers_[index]->fire();
}

void KT840BaseImpl::need(PageRow::Object object)
{
    if (object == PageRow::Object::adCtrl)
        adCtrl();
    else
        kT840TypeLogic();
}

// One hand-over is made for each page that uses this object, each with its own busy flag.
void KT840BaseImpl::makeHandOvers(PageRow::Object object)
{
    const std::vector<PageRow>& rows = pageTable();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].object == object)
            handOvers_[i] = &handOverConns_.make(&KT840BaseImpl::handOver, static_cast<int>(i),
                                                 handOverBusy_[i]);
}

void KT840BaseImpl::handOver(int index, const INotificationEvent&)
{
    const auto i = static_cast<std::size_t>(index);
    // pageAt builds the page when a hand-over fires before that page exists.
    pageTable()[i].handOver(*this, pageAt(i));
}

// ---- Model, AdCtrl, Tools ---------------------------------------------------------

KT840TypeLogic& KT840BaseImpl::kT840TypeLogic()
{
    if (!model_)
        createKT840TypeLogic();
    return *model_;
}

void KT840BaseImpl::createKT840TypeLogic()
{
    if (model_)
        return;
    // The connect step gives the model its AdCtrl, so AdCtrl is made before the bracket closes.
    IVBCreationBracket bracket([this] { connectKT840TypeLogic(); });
    // The model posts through the poster made in the constructor.
    model_ = std::make_unique<KT840TypeLogic>(poster_->poster());
    model_->enableNotification();
    model_->initializePart();

    KT840TypeLogic& m = *model_;
    modelConns_.connect(m, KT840TypeLogic::ioFinishedId, &KT840BaseImpl::closeWaitWindow);
    modelConns_.connect(m, KT840TypeLogic::waitTextId, &KT840BaseImpl::waitTextToWindow,
                        waitTextBusy_);
    // Reactions on one event run in connection order: on ioBusyId the read item, the write item
    // and, at the end of the group, the eject item.
    modelConns_.connect(m, KT840TypeLogic::ioBusyId, &KT840BaseImpl::busyToReadItem);
    modelConns_.connect(m, KT840TypeLogic::ioBusyId, &KT840BaseImpl::busyToWriteItem);
    modelConns_.connect(m, KT840TypeLogic::errorTextId, &KT840BaseImpl::errorTextToWindow,
                        errorTextBusy_);
    modelConns_.connect(m, KT840TypeLogic::progressTextId, &KT840BaseImpl::progressTextToWindow,
                        progressTextBusy_);
    modelConns_.connect(m, KT840TypeLogic::errorPopUpId, &KT840BaseImpl::placeInfoWindow);
    modelConns_.connect(m, KT840TypeLogic::errorPopUpId, &KT840BaseImpl::showInfoWindow);
    modelConns_.connect(m, KT840TypeLogic::readFileId, &KT840BaseImpl::readFileToDialog,
                        readFileBusy_);
    modelConns_.connect(m, KT840TypeLogic::writeFileId, &KT840BaseImpl::writeFileToDialog,
                        writeFileBusy_);
    modelConns_.connect(m, KT840TypeLogic::ioBusyId, &KT840BaseImpl::busyToEjectItem);

    // Hand-overs for the model's pages are made here, before any of those pages is connected.
    makeHandOvers(PageRow::Object::kT840TypeLogic);

    adCtrl();
}

void KT840BaseImpl::connectKT840TypeLogic()
{
    // Dialogs whose targets were set before the model existed have their initialize reaction
    // re-run now, as if they had just been set.
    kT840TypeLogic().setAdCtrl(&adCtrl());
    if (openVar_ && openVar_->target())
        openDialogInitialize(
            INotificationEvent(openVar_.get(), IVBVariableClassBase::initializeId));
    if (saveVar_ && saveVar_->target())
        saveDialogInitialize(
            INotificationEvent(saveVar_.get(), IVBVariableClassBase::initializeId));
}

AdCtrl& KT840BaseImpl::adCtrl()
{
    if (!adCtrl_)
        createAdCtrl();
    return *adCtrl_;
}

void KT840BaseImpl::createAdCtrl()
{
    if (adCtrl_)
        return;
    IVBCreationBracket bracket;
    adCtrl_ = std::make_unique<AdCtrl>();
    adCtrl_->enableNotification();
    adCtrl_->initializePart();
    // The AdCtrl pages get their hand-overs as soon as AdCtrl exists; there is no connect step.
    makeHandOvers(PageRow::Object::adCtrl);
}

Tools& KT840BaseImpl::tools()
{
    if (!tools_)
        createTools();
    return *tools_;
}

Tools& KT840BaseImpl::tools2()
{
    if (!tools2_)
        createTools2();
    return *tools2_;
}

void KT840BaseImpl::createTools()
{
    IVBCreationBracket bracket;
    // Only the first Tools part installs the desktop before it is made; tools2 skips this step.
    WindowTools::installDesktop();
    tools_ = std::make_unique<Tools>();
    tools_->initializePart();
}

void KT840BaseImpl::createTools2()
{
    IVBCreationBracket bracket;
    tools2_ = std::make_unique<Tools>();
    tools2_->initializePart();
}

// ---- Variables and factories --------------------------------------------------

IVBVariablePartPointer<FwWait>& KT840BaseImpl::waitVariable()
{
    if (!waitVar_)
        createFwWaitVariable();
    return *waitVar_;
}

void KT840BaseImpl::createFwWaitVariable()
{
    IVBCreationBracket bracket([this] { connectFwWaitVariable(); });
    waitVar_ = std::make_unique<IVBVariablePartPointer<FwWait>>();
    // These share waitTextBusy_ and progressTextBusy_ with the model-to-window connections made in
    // createKT840TypeLogic, so each pair of directions has one flag.
    waitVarConns_.connect(*waitVar_, FwWait::sTWaitTextId, &KT840BaseImpl::waitTextToModel,
                          waitTextBusy_);
    waitVarConns_.connect(*waitVar_, FwWait::sTProgressTextId, &KT840BaseImpl::progressTextToModel,
                          progressTextBusy_);
    waitVarConns_.connect(*waitVar_, IVBVariableClassBase::initializeId,
                          &KT840BaseImpl::waitWindowInitialize);
}

void KT840BaseImpl::connectFwWaitVariable()
{
    // With no model there is nothing to copy. Otherwise the current wait and progress texts are
    // pushed to the new window as if the model had just sent them.
    if (!model_)
        return;
    waitTextToWindow(INotificationEvent(model_.get(), KT840TypeLogic::waitTextId));
    progressTextToWindow(INotificationEvent(model_.get(), KT840TypeLogic::progressTextId));
}

IVBVariablePartPointer<FwInfo>& KT840BaseImpl::infoVariable()
{
    if (!infoVar_)
        createFwInfoVariable();
    return *infoVar_;
}

void KT840BaseImpl::createFwInfoVariable()
{
    IVBCreationBracket bracket([this] { connectFwInfoVariable(); });
    infoVar_ = std::make_unique<IVBVariablePartPointer<FwInfo>>();
    infoVarConns_.connect(*infoVar_, FwInfo::sTWaitTextId, &KT840BaseImpl::errorTextToModel,
                          errorTextBusy_);
    infoVarConns_.connect(*infoVar_, IVBVariableClassBase::initializeId,
                          &KT840BaseImpl::infoWindowInitialize);
}

void KT840BaseImpl::connectFwInfoVariable()
{
    // The model's current error text is copied into a newly set info window.
    if (model_)
        errorTextToWindow(INotificationEvent(model_.get(), KT840TypeLogic::errorTextId));
}

IVBVariablePartPointer<IVBFileDialog>& KT840BaseImpl::openVariable()
{
    if (!openVar_)
        createOpenDialogVariable();
    return *openVar_;
}

void KT840BaseImpl::createOpenDialogVariable()
{
    IVBCreationBracket bracket;
    openVar_ = std::make_unique<IVBVariablePartPointer<IVBFileDialog>>();
    // OK and initialize share readFileBusy_ with the model's readFileId connection to the dialog.
    openVarConns_.connect(*openVar_, IVBFileDialog::pressedOkId, &KT840BaseImpl::openDialogToModel,
                          readFileBusy_);
    openVarConns_.connect(*openVar_, IVBVariableClassBase::initializeId,
                          &KT840BaseImpl::openDialogInitialize, readFileBusy_);
}

IVBVariablePartPointer<IVBFileDialog>& KT840BaseImpl::saveVariable()
{
    if (!saveVar_)
        createSaveDialogVariable();
    return *saveVar_;
}

void KT840BaseImpl::createSaveDialogVariable()
{
    IVBCreationBracket bracket;
    saveVar_ = std::make_unique<IVBVariablePartPointer<IVBFileDialog>>();
    saveVarConns_.connect(*saveVar_, IVBFileDialog::pressedOkId, &KT840BaseImpl::saveDialogToModel,
                          writeFileBusy_);
    saveVarConns_.connect(*saveVar_, IVBVariableClassBase::initializeId,
                          &KT840BaseImpl::saveDialogInitialize, writeFileBusy_);
}

FwWait* KT840BaseImpl::newFwWait()
{
    auto window =
        std::make_unique<FwWait>(w_ + waitWindowId, nullptr, frame_, FwWait::defaultFramingSpec(),
                                 FwWait::defaultStyle(), FwWait::defaultTitle());
    window->setObjectName(QStringLiteral("FwWait"));
    window->enableNotification();
    window->initializePart();
    FwWait* made = window.get();
    // wait_ takes the new window before the announcement, so takeWaitWindow and showWaitWindow see
    // it, while the previous window lives on until this function returns.
    std::unique_ptr<FwWait> previous = std::exchange(wait_, std::move(window));
    notifyObservers(newFwWait_FactoryCreatedId, made);
    return made; // the previous window, closed by its transfer's end, goes now
}

FwInfo* KT840BaseImpl::newFwInfo()
{
    auto window =
        std::make_unique<FwInfo>(w_ + infoWindowId, nullptr, frame_, FwInfo::defaultFramingSpec(),
                                 FwInfo::defaultStyle(), FwInfo::defaultTitle());
    window->setObjectName(QStringLiteral("FwInfo"));
    window->enableNotification();
    window->initializePart();
    FwInfo* made = window.get();
    // As with the wait window: info_ holds the new window during the announcement, and the
    // previous one is freed on return.
    std::unique_ptr<FwInfo> previous = std::exchange(info_, std::move(window));
    notifyObservers(newFwInfo_FactoryCreatedId, made);
    return made;
}

IVBFileDialog* KT840BaseImpl::newFileDialog(IVBFileDialog::Mode mode, const char* okText,
                                            const char* title, std::unique_ptr<IVBFileDialog>& slot,
                                            INotificationId announce)
{
    // Replaced dialog settings are kept while any dialog is showing and are freed only once none
    // is.
    if (dialogsShowing_ == 0)
        retiredSettings_.clear();
    auto settings = std::make_unique<IVBFileDialog>(mode, frame_);
    settings->enableNotification();
    // Open lists every file as a second choice; a save names a card file.
    const bool open = mode == IVBFileDialog::Mode::open;
    settings->setOkButtonText(okText)
        .setFileName("./*.crd")
        .setFileTypeFilter(open ? "*.crd;;All files (*)" : "*.crd")
        .setDefaultEnding(open ? "" : "crd")
        .setTitle(title);
    IVBFileDialog* made = settings.get();
    if (slot)
        retiredSettings_.push_back(std::move(slot));
    slot = std::move(settings);
    notifyObservers(announce, made);
    return made;
}

IVBFileDialog* KT840BaseImpl::newFileOpenDialog()
{
    return newFileDialog(IVBFileDialog::Mode::open, "Open", "Open Chipcard File", openSettings_,
                         newFileOpenDialog_FactoryCreatedId);
}

IVBFileDialog* KT840BaseImpl::newFileSaveDialog()
{
    return newFileDialog(IVBFileDialog::Mode::save, "Save", "Save Chipcard File", saveSettings_,
                         newFileSaveDialog_FactoryCreatedId);
}

FwWait* KT840BaseImpl::waitWindow() const
{
    // Null while the variable is not made or has no target yet.
    return waitVar_ ? waitVar_->target() : nullptr;
}
FwInfo* KT840BaseImpl::infoWindow() const
{
    return infoVar_ ? infoVar_->target() : nullptr;
}
IVBFileDialog* KT840BaseImpl::openDialog() const
{
    return openVar_ ? openVar_->target() : nullptr;
}
IVBFileDialog* KT840BaseImpl::saveDialog() const
{
    return saveVar_ ? saveVar_->target() : nullptr;
}
