/*
 * Builds the antenna-names page and ties its four port parts to the card model. buildSubparts
 * makes the heading, the inner tab notebook and its four tab pages, builds port part 1 at once and
 * leaves parts 2 to 4 to the page handler, which builds a part when its tab is first shown.
 * bindVariable makes any part still missing, hooks merge to each part's count change and attaches
 * the eight list and count bindings; the destructor undoes this in reverse.
 */
#include <pages/NbpAntNbImpl.hpp>

#include <gui/ILooks.hpp>
#include <gui/ITextFit.hpp>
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

// The bindings in the order the page attaches and fires them: true for the
// list of a port, false for its count.
struct BindingStep
{
    int port;
    bool list;
};
// Each port appears once for its list and once for its count, eight bindings in all, and a port's
// list always comes before its count: port 3's list is fourth, its count seventh.
constexpr BindingStep bindingOrder[] = {{1, true}, {2, true},  {2, false}, {3, true},
                                        {4, true}, {4, false}, {3, false}, {1, false}};

} // namespace

NbpAntNbImpl::NbpAntNbImpl() = default;

// Tears down in reverse: the page handler stops before the tab pages it was given are freed, and
// each tab drops its page window before that port part is deleted, port 4 down to 1, then the
// notebook and heading.
NbpAntNbImpl::~NbpAntNbImpl()
{
    detachAll();
    if (pageHandler_)
        pageHandler_->stop();
    pageHandler_.reset();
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

void NbpAntNbImpl::buildSubparts()
{
    ICanvas* page = part();
    heading_ = control<QLabel>(page, 1, "STHeading", QRect(30, 30, 750, 120));
    PageControls::makeHeading(heading_, "Define Number of Antennas, Names and Bits");

    notebook_ = control<QTabWidget>(page, 2, "NBPorts", QRect(30, 150, 750, 220));
    pageHandler_ = std::make_unique<IVBPageHandler>(notebook_);
    for (int n = 1; n <= ports; ++n)
    {
        pages_[static_cast<std::size_t>(n - 1)] = std::make_unique<IVBNotebookPage>(
            notebook_, PageControls::text(("Control Port " + std::to_string(n)).c_str()));
        // Port part 1 is built as soon as its tab page exists; tabs 2 to 4 get only their page
        // here.
        if (n == 1)
            createPoAntNames1();
    }
    // The handler calls a tab's builder when the tab is shown; for tab 1 it finds the part already
    // there and returns at once.
    pageHandler_->addPage(*pages_[0], [this] { createPoAntNames1(); });
    pageHandler_->addPage(*pages_[1], [this] { createPoAntNames2(); });
    pageHandler_->addPage(*pages_[2], [this] { createPoAntNames3(); });
    pageHandler_->addPage(*pages_[3], [this] { createPoAntNames4(); });

    for (QWidget* w : {static_cast<QWidget*>(notebook_), static_cast<QWidget*>(page)})
        ILooks::setBackground(w, PageControls::pageBackground());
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

// Port parts exist before the model variable (its build step makes the
// missing ones), so their bindings are made with the variable.
void NbpAntNbImpl::createPoAntNames(int n)
{
    const auto i = static_cast<std::size_t>(n - 1);
    // Makes a second call, from a tab being shown or from bindVariable, do nothing.
    if (ports_[i])
        return;
    IVBCreationBracket bracket;
    // Part ids follow the page's window id: port 1 gets windowId() + 3, port 4 gets windowId() +
    // 6.
    auto* port =
        new PoAntNames(windowId() + 2 + static_cast<unsigned long>(n), notebook_, notebook_,
                       PoAntNames::defaultFramingSpec(), ICanvas::defaultStyle());
    port->setObjectName(QStringLiteral("PoAntNames%1").arg(n));
    ports_[i] = port;
    pages_[i]->setPageWindow(port);
    port->enableNotification();
    // The smaller of 707 x 166 and the notebook's page room in each direction: a room of 700 x 200
    // gives 700 x 166.
    port->setMinimumSize(QSize(707, 166).boundedTo(ITextFit::pageRoom(notebook_)));
    port->setBackgroundColor(PageControls::pageBackground());
    port->initializePart();
}

void NbpAntNbImpl::bindVariable()
{
    // All four parts must exist here because the observers and bindings below dereference port(n).
    createPoAntNames1();
    createPoAntNames2();
    createPoAntNames3();
    createPoAntNames4();
    // The merge observes a port's count before the count's binding does.
    for (int n = 1; n <= ports; ++n)
        bindings().observe(*port(n), PoAntNames::nSBAntCountValueId, [this, n] { merge(n); });
    for (const BindingStep& step : bindingOrder)
    {
        const int n = step.port;
        PoAntNames* p = port(n);
        if (step.list)
            bindings().object(
                p, p, PoAntNames::vBCCAntNamesItemsId, KT840TypeLogic::antListId(n),
                [p, n](KT840TypeLogic& m) { p->setVBCCAntNamesItems(m.antList(n)); },
                [p, n](KT840TypeLogic& m) { m.setAntList(n, p->getVBCCAntNamesItems()); });
        else
            bindings().object(
                p, p, PoAntNames::nSBAntCountValueId, KT840TypeLogic::antCountId(n),
                [p, n](KT840TypeLogic& m) { p->setNSBAntCountValue(m.antCount(n)); },
                [p, n](KT840TypeLogic& m)
                { m.setAntCount(n, static_cast<int32_t>(p->getNSBAntCountValue())); });
    }
}

void NbpAntNbImpl::merge(int n)
{
    KT840TypeLogic* m = model();
    if (!m || !port(n))
        return;
    const AntListPtr base = m->baseAntList(n);
    const AntListPtr shown = port(n)->getVBCCAntNamesItems();
    // If either list is null, the base list is left untouched.
    if (base && shown)
        m->updateAntList(base, shown);
}
