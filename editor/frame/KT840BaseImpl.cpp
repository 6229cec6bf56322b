#include <frame/KT840BaseImpl.hpp>

#include <admin/NbpAdmin.hpp>
#include <frame/KT840Base.hpp>
#include <gui/IAcceleratorFilter.hpp>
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

namespace
{

// "~" marks the mnemonic; Qt marks it with "&" (a literal "&" is doubled).
QString menuText(const char* text)
{
    QString t = QString::fromLatin1(text);
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    t.replace(QLatin1Char('~'), QLatin1Char('&'));
    return t;
}

} // namespace

const std::vector<KT840BaseImpl::MenuRow>& KT840BaseImpl::menuTable()
{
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
    static const std::vector<KeyRow> rows = {
        {"Ctrl+O", menuOpen},      {"Ctrl+N", menuNew},      {"Ctrl+S", menuSaveAs},
        {"F3", menuExit},          {"Ctrl+R", menuReadCard}, {"Ctrl+W", menuWriteCard},
        {"Ctrl+E", menuEjectCard}, {"F1", menuHelp},
    };
    return rows;
}

KT840BaseImpl::KT840BaseImpl() : poster_(std::make_unique<IWindowPoster>()) {}

KT840BaseImpl::~KT840BaseImpl()
{
    // A running transfer ends first; what it still posts is dropped.
    if (model_)
        model_->stopTransfer();
    poster_.reset();

    infoVarConns_.detachAll();
    saveVarConns_.detachAll();
    openVarConns_.detachAll();
    waitVarConns_.detachAll();
    modelConns_.detachAll();
    handOvers_.fill(nullptr);
    handOverConns_.detachAll();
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
    for (int i = 5; i >= 0; --i)
    {
        delete pages_[i];
        pages_[i] = nullptr;
        pageSettings_[i].reset();
    }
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
    w_ = frame.id();
    enableNotification();
    frame_ = &frame;
    buildSubparts();
}

// ---- Building ---------------------------------------------------------------

void KT840BaseImpl::buildSubparts()
{
    if (notebook_)
        return;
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

    pageSettings_[0] = std::make_unique<IVBNotebookPage>(notebook_);
    nbpPW840();
    pageSettings_[0]->setTabText(QString::fromLatin1(tabTexts[0]));
    for (int i = 1; i < 6; ++i)
        pageSettings_[i] =
            std::make_unique<IVBNotebookPage>(notebook_, QString::fromLatin1(tabTexts[i]));

    pageHandler_->addPage(*pageSettings_[0], [this] { createNbpPW840(); });
    pageHandler_->addPage(*pageSettings_[1], [this] { createNbpRotor(); });
    pageHandler_->addPage(*pageSettings_[2], [this] { createNbpPortCount(); });
    pageHandler_->addPage(*pageSettings_[3], [this] { createNbpAntNb(); });
    pageHandler_->addPage(*pageSettings_[4], [this] { createNbpCalibrNb(); });
    pageHandler_->addPage(*pageSettings_[5], [this] { createNbpAdmin(); });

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

    kT840TypeLogic();
}

void KT840BaseImpl::buildMenus()
{
    menuBar_ = new QMenuBar(frame_);
    IWindow::identify(menuBar_, "menuBar", 0);
    std::vector<std::pair<unsigned long, QMenu*>> submenus;
    for (const MenuRow& row : menuTable())
    {
        QMenu* parent = nullptr;
        for (auto& [offset, menu] : submenus)
            if (offset == row.parent)
                parent = menu;
        QAction* action = nullptr;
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
            const unsigned long id = w_ + row.offset;
            QObject::connect(action, &QAction::triggered, frame_,
                             [this, id] { frame_->command(id); });
        }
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
            action->setShortcutContext(Qt::WindowShortcut);
        }
    }
    // The keys act from every control of the frame, entry fields too.
    IAcceleratorFilter::install(frame_);
}

void KT840BaseImpl::connectSubparts()
{
    busyToItem(menuReadCard);
    busyToItem(menuWriteCard);
    busyToItem(menuEjectCard);
}

QAction* KT840BaseImpl::menuItem(unsigned long offset) const
{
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

template <class Page> Page& KT840BaseImpl::page(int n, void (KT840BaseImpl::*create)())
{
    if (!pages_[n - 1])
        (this->*create)();
    return *static_cast<Page*>(pages_[n - 1]);
}

template <class Page> void KT840BaseImpl::createPage(int n, void (KT840BaseImpl::*connectStep)())
{
    if (pages_[n - 1])
        return;
    IVBCreationBracket bracket([this, connectStep] { (this->*connectStep)(); });
    auto* p = new Page(w_ + firstPage + static_cast<unsigned long>(n - 1), notebook_, notebook_,
                       Page::defaultFramingSpec(), ICanvas::defaultStyle());
    p->setObjectName(QString::fromLatin1(tabTexts[n - 1]));
    pages_[n - 1] = p;
    pageSettings_[n - 1]->setPageWindow(p);
    if (n <= 4)
        p->setBackgroundColor(IColor::paleGray());
    p->initializePart();
    if (n <= 5)
        kT840TypeLogic();
    else
        adCtrl();
}

NbpPW840& KT840BaseImpl::nbpPW840()
{
    return page<NbpPW840>(1, &KT840BaseImpl::createNbpPW840);
}
NbpRotor& KT840BaseImpl::nbpRotor()
{
    return page<NbpRotor>(2, &KT840BaseImpl::createNbpRotor);
}
NbpPortCount& KT840BaseImpl::nbpPortCount()
{
    return page<NbpPortCount>(3, &KT840BaseImpl::createNbpPortCount);
}
NbpAntNb& KT840BaseImpl::nbpAntNb()
{
    return page<NbpAntNb>(4, &KT840BaseImpl::createNbpAntNb);
}
NbpCalibrNb& KT840BaseImpl::nbpCalibrNb()
{
    return page<NbpCalibrNb>(5, &KT840BaseImpl::createNbpCalibrNb);
}
NbpAdmin& KT840BaseImpl::nbpAdmin()
{
    return page<NbpAdmin>(6, &KT840BaseImpl::createNbpAdmin);
}

QWidget* KT840BaseImpl::pageWindow(int page) const
{
    return page >= 1 && page <= 6 ? pages_[page - 1] : nullptr;
}

void KT840BaseImpl::createNbpPW840()
{
    createPage<NbpPW840>(1, &KT840BaseImpl::connectNbpPW840);
}
void KT840BaseImpl::createNbpRotor()
{
    createPage<NbpRotor>(2, &KT840BaseImpl::connectNbpRotor);
}
void KT840BaseImpl::createNbpPortCount()
{
    createPage<NbpPortCount>(3, &KT840BaseImpl::connectNbpPortCount);
}
void KT840BaseImpl::createNbpAntNb()
{
    createPage<NbpAntNb>(4, &KT840BaseImpl::connectNbpAntNb);
}
void KT840BaseImpl::createNbpCalibrNb()
{
    createPage<NbpCalibrNb>(5, &KT840BaseImpl::connectNbpCalibrNb);
}
void KT840BaseImpl::createNbpAdmin()
{
    createPage<NbpAdmin>(6, &KT840BaseImpl::connectNbpAdmin);
}

void KT840BaseImpl::connectNbpPW840()
{
    handOver(0);
}
void KT840BaseImpl::connectNbpRotor()
{
    handOver(1);
}
void KT840BaseImpl::connectNbpPortCount()
{
    handOver(2);
}
void KT840BaseImpl::connectNbpAntNb()
{
    handOver(3);
}
void KT840BaseImpl::connectNbpCalibrNb()
{
    handOver(4);
}
void KT840BaseImpl::connectNbpAdmin()
{
    handOver(5);
}

// The connect step of a page: its hand-over, which exists once the model
// (pages 1 to 5) or AdCtrl (page 6) does.
void KT840BaseImpl::handOver(int index)
{
    if (index < 5)
        kT840TypeLogic();
    else
        adCtrl();
    handOvers_[index]->fire();
}

void KT840BaseImpl::handOverNbpPW840(const INotificationEvent&)
{
    nbpPW840().setKT840TypeLogic(&kT840TypeLogic());
}
void KT840BaseImpl::handOverNbpRotor(const INotificationEvent&)
{
    nbpRotor().setKT840TypeLogic(&kT840TypeLogic());
}
void KT840BaseImpl::handOverNbpPortCount(const INotificationEvent&)
{
    nbpPortCount().setKT840TypeLogic(&kT840TypeLogic());
}
void KT840BaseImpl::handOverNbpAntNb(const INotificationEvent&)
{
    nbpAntNb().setKT840TypeLogic(&kT840TypeLogic());
}
void KT840BaseImpl::handOverNbpCalibrNb(const INotificationEvent&)
{
    nbpCalibrNb().setKT840TypeLogic(&kT840TypeLogic());
}
void KT840BaseImpl::handOverNbpAdmin(const INotificationEvent&)
{
    nbpAdmin().setAdCtrl(&adCtrl());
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
    IVBCreationBracket bracket([this] { connectKT840TypeLogic(); });
    model_ = std::make_unique<KT840TypeLogic>(poster_->poster());
    model_->enableNotification();
    model_->initializePart();

    KT840TypeLogic& m = *model_;
    modelConns_.connect(m, KT840TypeLogic::ioFinishedId, &KT840BaseImpl::closeWaitWindow);
    modelConns_.connect(m, KT840TypeLogic::waitTextId, &KT840BaseImpl::waitTextToWindow,
                        waitTextBusy_);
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

    const Member handOvers[5] = {&KT840BaseImpl::handOverNbpPW840, &KT840BaseImpl::handOverNbpRotor,
                                 &KT840BaseImpl::handOverNbpPortCount,
                                 &KT840BaseImpl::handOverNbpAntNb,
                                 &KT840BaseImpl::handOverNbpCalibrNb};
    for (int i = 0; i < 5; ++i)
        handOvers_[i] = &handOverConns_.make(handOvers[i], handOverBusy_[i]);

    adCtrl();
}

void KT840BaseImpl::connectKT840TypeLogic()
{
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
    handOvers_[5] = &handOverConns_.make(&KT840BaseImpl::handOverNbpAdmin, handOverBusy_[5]);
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
    waitVarConns_.connect(*waitVar_, FwWait::sTWaitTextId, &KT840BaseImpl::waitTextToModel,
                          waitTextBusy_);
    waitVarConns_.connect(*waitVar_, FwWait::sTProgressTextId, &KT840BaseImpl::progressTextToModel,
                          progressTextBusy_);
    waitVarConns_.connect(*waitVar_, IVBVariableClassBase::initializeId,
                          &KT840BaseImpl::waitWindowInitialize);
}

void KT840BaseImpl::connectFwWaitVariable()
{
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
    std::unique_ptr<FwInfo> previous = std::exchange(info_, std::move(window));
    notifyObservers(newFwInfo_FactoryCreatedId, made);
    return made;
}

IVBFileDialog* KT840BaseImpl::newFileDialog(IVBFileDialog::Mode mode, const char* okText,
                                            const char* title, std::unique_ptr<IVBFileDialog>& slot,
                                            INotificationId announce)
{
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
