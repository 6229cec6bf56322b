/*
 * Builds the calibration page: a heading over a tab notebook with one PoCalibration panel per
 * axis, each bound both ways to its rotator's four card values. The azimut panel is made with the
 * page; a polElev or mast panel is made by whichever comes first: its tab being shown, the page
 * becoming ready, or a call to panel(). Making a panel always binds it at once from the axis's row
 * of member pointers, and fills it from the model when one is already held. When the page is
 * ready, five observers relabel the polElev and mast panels.
 */
#include <pages/NbpCalibrNbImpl.hpp>

#include <pages/PageControls.hpp>
#include <pages/PoCalibration.hpp>

#include <gui/ILooks.hpp>
#include <gui/INumberValidator.hpp>
#include <gui/ITextFit.hpp>
#include <gui/IVBNotebookPage.hpp>
#include <gui/IVBPageHandler.hpp>
#include <model/CardLayout.hpp>
#include <model/KT840TypeLogic.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <text/IStringConv.hpp>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace
{

using Int = int32_t (KT840TypeLogic::*)() const;
using SetInt = KT840TypeLogic& (KT840TypeLogic::*)(int32_t);
using Real = float (KT840TypeLogic::*)() const;
using SetReal = KT840TypeLogic& (KT840TypeLogic::*)(float);

// The four calibration attributes of one axis.
struct AxisAttributes
{
    INotificationId pos1Id;
    Int pos1;
    SetInt setPos1;
    INotificationId pos2Id;
    Int pos2;
    SetInt setPos2;
    INotificationId parkId;
    Real park;
    SetReal setPark;
    INotificationId calibratedId;
    Int calibrated;
    SetInt setCalibrated;
};

// Fills one row from rotator n's names: pos1 takes Pos0, pos2 takes Pos360, and the calibrated
// flag is read by isCalRotNCalibrated and written by enableCalRotNCalibrated.
#define KT_AXIS(n)                                                                                 \
    AxisAttributes                                                                                 \
    {                                                                                              \
        KT840TypeLogic::calRot##n##Pos0Id, &KT840TypeLogic::calRot##n##Pos0,                       \
            &KT840TypeLogic::setCalRot##n##Pos0, KT840TypeLogic::calRot##n##Pos360Id,              \
            &KT840TypeLogic::calRot##n##Pos360, &KT840TypeLogic::setCalRot##n##Pos360,             \
            KT840TypeLogic::calRot##n##ParkId, &KT840TypeLogic::calRot##n##Park,                   \
            &KT840TypeLogic::setCalRot##n##Park, KT840TypeLogic::calRot##n##CalibratedId,          \
            &KT840TypeLogic::isCalRot##n##Calibrated, &KT840TypeLogic::enableCalRot##n##Calibrated \
    }
// Indexed by Axis, like tabTexts and panelNames: azimut uses rotator 1, polElev rotator 2, mast
// rotator 3.
const AxisAttributes axes[3] = {KT_AXIS(1), KT_AXIS(2), KT_AXIS(3)};
#undef KT_AXIS

constexpr const char* tabTexts[3] = {"Azimut Rotator", "Pol./Elev. Rotator", "Mast"};
constexpr const char* panelNames[3] = {"PoCalibrationAzimut", "PoCalibrationPolElev",
                                       "PoCalibrationMast"};

} // namespace

NbpCalibrNbImpl::NbpCalibrNbImpl() = default;

// Reverse teardown: the handler stops before the tabs go, and each panel is deleted before its tab
// page. A QPointer reads null for a panel never made or already destroyed, and deleting null does
// nothing.
NbpCalibrNbImpl::~NbpCalibrNbImpl()
{
    detachAll();
    if (pageHandler_)
        pageHandler_->stop();
    pageHandler_.reset();
    for (int i = 2; i >= 0; --i)
    {
        delete panels_[i].data();
        tabs_[i].reset();
    }
    delete notebook_.data();
    delete heading_.data();
}

void NbpCalibrNbImpl::buildSubparts()
{
    ICanvas* page = part();
    heading_ = control<QLabel>(page, 1, "STHeading", {30, 30, 750, 120});
    PageControls::makeHeading(heading_, "Calibration Values");
    notebook_ = control<QTabWidget>(page, 2, "NBCalibration", {30, 150, 750, 180});
    pageHandler_ = std::make_unique<IVBPageHandler>(notebook_);
    // The azimut tab gets its panel before its text; the other two tabs get only their text here.
    tabs_[azimut] = std::make_unique<IVBNotebookPage>(notebook_);
    panel(azimut);
    tabs_[azimut]->setTabText(PageControls::text(tabTexts[azimut]));
    for (Axis a : {polElev, mast})
        tabs_[a] = std::make_unique<IVBNotebookPage>(notebook_, PageControls::text(tabTexts[a]));
    // A tab's builder runs when the tab is shown; for a panel that already exists, createPanel
    // returns at once.
    pageHandler_->addPage(*tabs_[azimut], [this] { createPoCalibrationAzimut(); });
    pageHandler_->addPage(*tabs_[polElev], [this] { createPoCalibrationPolElev(); });
    pageHandler_->addPage(*tabs_[mast], [this] { createPoCalibrationMast(); });

    ILooks::setBackground(notebook_, PageControls::pageBackground());
    page->enableNotification();
    page->setBackgroundColor(PageControls::pageBackground());

    // When the page is ready, the other axes get their own words.
    struct Label
    {
        Axis axis;
        PoCalibration& (PoCalibration::*set)(const char*);
        const char* text;
    };
    // PolElev changes only its second position label; mast relabels both positions, the park value
    // and its unit.
    static constexpr Label labels[] = {
        {polElev, &PoCalibration::setSTPos2Text, "90\xB0 Position :"},
        {mast, &PoCalibration::setSTPos1Text, "H min"},
        {mast, &PoCalibration::setSTPos2Text, "H max"},
        {mast, &PoCalibration::setSTPosParkText, "Not used"},
        {mast, &PoCalibration::setSTPosParkUnitText, " "},
    };
    // Each observer goes through panel(), so readiness builds and binds the polElev and mast
    // panels if their tabs were never shown.
    for (const Label& l : labels)
        bindings().observe(*page, IVBMiscellaneousIds::readyId,
                           [this, l] { (panel(l.axis).*l.set)(l.text); });
}

PoCalibration& NbpCalibrNbImpl::panel(Axis axis)
{
    // A null pointer, whether the panel was never made or has been destroyed, leads to a new panel
    // before the reference is taken.
    if (!panels_[axis])
        createPanel(axis);
    return *panels_[axis];
}

void NbpCalibrNbImpl::createPanel(Axis axis)
{
    if (panels_[axis])
        return;
    IVBCreationBracket bracket;
    // Panel ids follow the page's window id: azimut gets windowId() + 3, polElev + 4, mast + 5.
    auto* p = new PoCalibration(windowId() + 3 + axis, notebook_, notebook_,
                                PoCalibration::defaultFramingSpec());
    p->setObjectName(QString::fromLatin1(panelNames[axis]));
    panels_[axis] = p;
    tabs_[axis]->setPageWindow(p);
    p->enableNotification();
    // The minimum size is 677 x 126, cut down in each direction to the notebook's page room.
    p->setMinimumSize(QSize(677, 126).boundedTo(ITextFit::pageRoom(notebook_)));
    p->setBackgroundColor(PageControls::pageBackground());
    p->initializePart();
    // Every new panel is bound here, whichever path built it.
    bindPanel(axis);
}

void NbpCalibrNbImpl::bindPanel(Axis axis)
{
    using Number = INumberValidator::Number;
    using Bindings = PageBindings<KT840TypeLogic>;
    PoCalibration* p = panels_[axis];
    const AxisAttributes& a = axes[axis];
    // A number field of the panel, found once: the panel relays its text.
    auto number = [&](const char* name, Number kind, INotificationId panelEvent,
                      INotificationId modelEvent, Bindings::Show show, Bindings::Take take)
    {
        auto* field = p->findChild<QLineEdit*>(QString::fromLatin1(name));
        return &bindings().numberField({field, kind, p, panelEvent}, modelEvent, std::move(show),
                                       std::move(take));
    };
    // A position is a 16-bit field of the card.
    constexpr Number position = decimalRule(card::kWordRange);
    // The outer lambdas capture by reference and run only inside bindPanel; the Show and Take
    // functions copy p and the member pointer, so they stay usable after this call returns.
    auto pos1 = [&]
    {
        return number("EFPos1", position, PoCalibration::eFPos1ValueAsIntId, a.pos1Id,
                      Bindings::Show{[p, get = a.pos1](KT840TypeLogic& m)
                                     { p->setEFPos1ValueAsInt((m.*get)()); }},
                      Bindings::Take{[p, set = a.setPos1](KT840TypeLogic& m)
                                     { (m.*set)(p->getEFPos1ValueAsInt()); }});
    };
    auto pos2 = [&]
    {
        return number("EFPos2", position, PoCalibration::eFPos2ValueAsIntId, a.pos2Id,
                      Bindings::Show{[p, get = a.pos2](KT840TypeLogic& m)
                                     { p->setEFPos2ValueAsInt((m.*get)()); }},
                      Bindings::Take{[p, set = a.setPos2](KT840TypeLogic& m)
                                     { (m.*set)(p->getEFPos2ValueAsInt()); }});
    };
    // The model holds a float: widened exactly towards the panel, rounded to
    // the nearest float towards the model.
    auto park = [&]
    {
        return number("EFPosPark", Number::real(), PoCalibration::eFPosParkValueAsDoubleId,
                      a.parkId, Bindings::Show{[p, get = a.park](KT840TypeLogic& m) {
                          p->setEFPosParkValueAsDouble(static_cast<double>((m.*get)()));
                      }},
                      Bindings::Take{[p, set = a.setPark](KT840TypeLogic& m) {
                          (m.*set)(IStringConv::toFloatSaturated(p->getEFPosParkValueAsDouble()));
                      }});
    };
    auto calibrated = [&]
    {
        // The calibrated check box is a plain object binding, not a number field.
        return &bindings().object(
            p, p, PoCalibration::cBCalibratedSelectedId, a.calibratedId,
            [p, get = a.calibrated](KT840TypeLogic& m) { p->setCBCalibratedSelected((m.*get)()); },
            [p, set = a.setCalibrated](KT840TypeLogic& m)
            { (m.*set)(p->getCBCalibratedSelected()); });
    };
    // Mast binds its calibrated flag first, the rotators last; when a model is already held, each
    // binding's last connection is fired in this same order.
    std::array<IVBBinding*, 4> made{};
    if (axis == mast)
        made = {calibrated(), pos1(), pos2(), park()};
    else
        made = {pos1(), pos2(), park(), calibrated()};
    // A panel made after the page has its object shows the object's values.
    if (variable().target())
        for (IVBBinding* b : made)
            b->connection(b->size() - 1).fire();
}
