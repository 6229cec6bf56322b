#include <pages/NbpAntNbImpl.hpp>

#include <gui/ILooks.hpp>
#include <gui/IVBNotebookPage.hpp>
#include <gui/IVBPageHandler.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/PageControls.hpp>
#include <pages/PoAntNames.hpp>
#include <parts/IVBCreationBracket.hpp>

#include <QLabel>
#include <QTabWidget>

namespace
{

// The model's accessors of each port.
struct PortAccess
{
    INotificationId listId;
    INotificationId countId;
    AntListPtr (KT840TypeLogic::*list)() const;
    KT840TypeLogic& (KT840TypeLogic::*setList)(AntListPtr);
    int32_t (KT840TypeLogic::*count)() const;
    KT840TypeLogic& (KT840TypeLogic::*setCount)(int32_t);
    AntListPtr (KT840TypeLogic::*baseList)() const;
    const char* tab;
};

const PortAccess portAccess[NbpAntNbImpl::ports] = {
    {KT840TypeLogic::antList1Id, KT840TypeLogic::antCount1Id, &KT840TypeLogic::antList1,
     &KT840TypeLogic::setAntList1, &KT840TypeLogic::antCount1, &KT840TypeLogic::setAntCount1,
     &KT840TypeLogic::baseAntList1, "Control Port 1"},
    {KT840TypeLogic::antList2Id, KT840TypeLogic::antCount2Id, &KT840TypeLogic::antList2,
     &KT840TypeLogic::setAntList2, &KT840TypeLogic::antCount2, &KT840TypeLogic::setAntCount2,
     &KT840TypeLogic::baseAntList2, "Control Port 2"},
    {KT840TypeLogic::antList3Id, KT840TypeLogic::antCount3Id, &KT840TypeLogic::antList3,
     &KT840TypeLogic::setAntList3, &KT840TypeLogic::antCount3, &KT840TypeLogic::setAntCount3,
     &KT840TypeLogic::baseAntList3, "Control Port 3"},
    {KT840TypeLogic::antList4Id, KT840TypeLogic::antCount4Id, &KT840TypeLogic::antList4,
     &KT840TypeLogic::setAntList4, &KT840TypeLogic::antCount4, &KT840TypeLogic::setAntCount4,
     &KT840TypeLogic::baseAntList4, "Control Port 4"},
};

const PortAccess& access(int n)
{
    return portAccess[n - 1];
}

// The bindings in the order the page attaches and fires them: true for the
// list of a port, false for its count.
struct BindingStep
{
    int port;
    bool list;
};
constexpr BindingStep bindingOrder[] = {{1, true}, {2, true},  {2, false}, {3, true},
                                        {4, true}, {4, false}, {3, false}, {1, false}};

bool toControls(const INotificationEvent& event)
{
    return IVBVariableClassBase::directionOf(event) == IVBVariableClassBase::Direction::toControls;
}

} // namespace

NbpAntNbImpl::NbpAntNbImpl() = default;

NbpAntNbImpl::~NbpAntNbImpl()
{
    connections_.detachAll();
    if (pageHandler_)
        pageHandler_->stop();
    pageHandler_.reset();
    variable_.reset();
    for (int n = ports; n >= 1; --n)
    {
        const auto i = static_cast<std::size_t>(n - 1);
        if (pages_[i])
            pages_[i]->setPageWindow(nullptr);
        delete ports_[i];
        ports_[i] = nullptr;
        pages_[i].reset();
    }
    delete notebook_;
    delete heading_;
}

void NbpAntNbImpl::attachPart(NbpAntNb& part)
{
    if (part_)
        return;
    part_ = &part;
    w_ = part.id();
    buildSubparts();
}

void NbpAntNbImpl::buildSubparts()
{
    IVBCreationBracket bracket;
    heading_ = PageControls::create<QLabel>(part_, w_ + 1, "STHeading", QRect(30, 30, 750, 120));
    PageControls::makeHeading(heading_, "Define Number of Antennas, Names and Bits");

    notebook_ =
        PageControls::create<QTabWidget>(part_, w_ + 2, "NBPorts", QRect(30, 150, 750, 220));
    pageHandler_ = std::make_unique<IVBPageHandler>(notebook_);
    for (int n = 1; n <= ports; ++n)
    {
        pages_[static_cast<std::size_t>(n - 1)] =
            std::make_unique<IVBNotebookPage>(notebook_, PageControls::text(access(n).tab));
        if (n == 1)
            createPoAntNames1();
    }
    pageHandler_->addPage(*pages_[0], [this] { createPoAntNames1(); });
    pageHandler_->addPage(*pages_[1], [this] { createPoAntNames2(); });
    pageHandler_->addPage(*pages_[2], [this] { createPoAntNames3(); });
    pageHandler_->addPage(*pages_[3], [this] { createPoAntNames4(); });

    const QColor background = PageControls::pageBackground();
    for (QWidget* w : {static_cast<QWidget*>(notebook_), static_cast<QWidget*>(part_)})
        ILooks::setBackground(w, background);
}

void NbpAntNbImpl::createPoAntNames1()
{
    createPoAntNames(1);
}

void NbpAntNbImpl::createPoAntNames2()
{
    createPoAntNames(2);
}

void NbpAntNbImpl::createPoAntNames3()
{
    createPoAntNames(3);
}

void NbpAntNbImpl::createPoAntNames4()
{
    createPoAntNames(4);
}

void NbpAntNbImpl::createPoAntNames(int n)
{
    const auto i = static_cast<std::size_t>(n - 1);
    if (ports_[i])
        return;
    IVBCreationBracket bracket;
    auto* port = new PoAntNames(w_ + 2 + static_cast<unsigned long>(n), notebook_, notebook_,
                                PoAntNames::defaultFramingSpec(), ICanvas::defaultStyle());
    port->setObjectName(QStringLiteral("PoAntNames%1").arg(n));
    ports_[i] = port;
    pages_[i]->setPageWindow(port);
    port->enableNotification();
    port->setMinimumSize(707, 166);
    port->setBackgroundColor(PageControls::pageBackground());
    port->initializePart();
    portToList_[i] = &connections_.connect(*port, PoAntNames::vBCCAntNamesItemsId,
                                           &NbpAntNbImpl::portToList, n, listBusy_[i]);
    connections_.connect(*port, PoAntNames::nSBAntCountValueId, &NbpAntNbImpl::merge, n);
    portToCount_[i] = &connections_.connect(*port, PoAntNames::nSBAntCountValueId,
                                            &NbpAntNbImpl::portToCount, n, countBusy_[i]);
    // A port part made after the model was handed over shows it at once.
    if (model())
    {
        listToPort(n, INotificationEvent(nullptr, access(n).listId));
        countToPort(n, INotificationEvent(nullptr, access(n).countId));
    }
}

NbpAntNbImpl::Variable& NbpAntNbImpl::variable()
{
    if (!variable_)
        createKT840TypeLogic();
    return *variable_;
}

KT840TypeLogic* NbpAntNbImpl::model() const
{
    return variable_ ? variable_->target() : nullptr;
}

void NbpAntNbImpl::createKT840TypeLogic()
{
    IVBCreationBracket bracket([this] { connectKT840TypeLogic(); });
    variable_ = std::make_unique<Variable>();
    variable_->enableNotification();
    Variable& v = *variable_;
    for (const BindingStep& step : bindingOrder)
    {
        const int n = step.port;
        const auto i = static_cast<std::size_t>(n - 1);
        if (step.list)
        {
            connections_.connect(v, access(n).listId, &NbpAntNbImpl::listToPort, n, listBusy_[i]);
            connections_.connect(v, IVBVariableClassBase::initializeId,
                                 &NbpAntNbImpl::listInitialize, n, listBusy_[i]);
        }
        else
        {
            connections_.connect(v, access(n).countId, &NbpAntNbImpl::countToPort, n,
                                 countBusy_[i]);
            connections_.connect(v, IVBVariableClassBase::initializeId,
                                 &NbpAntNbImpl::countInitialize, n, countBusy_[i]);
        }
    }
    connections_.connect(v, IVBVariableClassBase::targetId, &NbpAntNbImpl::modelChanged);
    createPoAntNames1();
    createPoAntNames2();
    createPoAntNames3();
    createPoAntNames4();
}

void NbpAntNbImpl::connectKT840TypeLogic()
{
    for (const BindingStep& step : bindingOrder)
    {
        const auto i = static_cast<std::size_t>(step.port - 1);
        NbpAntNbConn* c = step.list ? portToList_[i] : portToCount_[i];
        if (c)
            c->fire();
    }
}

void NbpAntNbImpl::listToPort(int n, const INotificationEvent&)
{
    KT840TypeLogic* m = model();
    if (m && port(n))
        port(n)->setVBCCAntNamesItems((m->*access(n).list)());
}

void NbpAntNbImpl::portToList(int n, const INotificationEvent&)
{
    KT840TypeLogic* m = model();
    if (m && port(n))
        (m->*access(n).setList)(port(n)->getVBCCAntNamesItems());
}

void NbpAntNbImpl::listInitialize(int n, const INotificationEvent& event)
{
    if (toControls(event))
        listToPort(n, event);
    else
        portToList(n, event);
}

void NbpAntNbImpl::countToPort(int n, const INotificationEvent&)
{
    KT840TypeLogic* m = model();
    if (m && port(n))
        port(n)->setNSBAntCountValue((m->*access(n).count)());
}

void NbpAntNbImpl::portToCount(int n, const INotificationEvent&)
{
    KT840TypeLogic* m = model();
    if (m && port(n))
        (m->*access(n).setCount)(static_cast<int32_t>(port(n)->getNSBAntCountValue()));
}

void NbpAntNbImpl::countInitialize(int n, const INotificationEvent& event)
{
    if (toControls(event))
        countToPort(n, event);
    else
        portToCount(n, event);
}

void NbpAntNbImpl::merge(int n, const INotificationEvent&)
{
    KT840TypeLogic* m = model();
    if (!m || !port(n))
        return;
    const AntListPtr base = (m->*access(n).baseList)();
    const AntListPtr shown = port(n)->getVBCCAntNamesItems();
    if (base && shown)
        m->updateAntList(base, shown);
}

void NbpAntNbImpl::modelChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(NbpAntNb::kT840TypeLogicId);
}
