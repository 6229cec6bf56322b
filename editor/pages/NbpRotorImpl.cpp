/*
 * Builds the rotator-type page: three framed rows of check boxes for azimuth, pol./elev. and mast,
 * plus a "Type:" label and AC/DC boxes for each rotator. The AC/DC and used boxes bind to the
 * model's axis flags. The enabled states of the pol./elev. and mast used boxes bind to further
 * model flags. Enables bindings tie each rotator's used box to its row's type controls, and
 * connectSubparts fires them once so those controls match their used boxes.
 */
#include <pages/NbpRotorImpl.hpp>

#include <pages/PageControls.hpp>

#include <gui/ILooks.hpp>
#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace
{

using Get = int32_t (KT840TypeLogic::*)() const;
using Set = KT840TypeLogic& (KT840TypeLogic::*)(int32_t);

} // namespace

void NbpRotorImpl::buildSubparts()
{
    ICanvas* page = part();
    // Identifier 1 is the outer frame; every other identifier gets the name "GBRow".
    auto groupBox = [&](unsigned long k, const QRect& r)
    { control<QGroupBox>(page, k, k == 1 ? "GBFrame" : "GBRow", r)->setTitle(QString()); };
    // Each label carries the same text "Type:"; only its identifier, name and rect tell the rows
    // apart.
    auto label = [&](unsigned long k, const char* name, const QRect& r)
    {
        auto* l = control<QLabel>(page, k, name, r);
        IControlNotifier::of(l).enableNotification();
        PageControls::makeLabel(l);
        l->setText(PageControls::text("Type:"));
        return l;
    };
    // Only boxes marked used get a 16-point Arial font here; the AC and DC boxes do not.
    auto box = [&](unsigned long k, const char* name, const QRect& r, const char* text, bool used)
    {
        auto* b = control<QCheckBox>(page, k, name, r);
        IControlNotifier::of(b).enableNotification();
        b->setText(PageControls::text(text));
        if (used)
            b->setFont(ILooks::arial(16, QFont::Normal));
        return b;
    };

    groupBox(1, {30, 150, 750, 190});
    groupBox(2, {60, 180, 690, 45});
    groupBox(3, {60, 230, 690, 45});
    auto* heading = control<QLabel>(page, 4, "STHeading", {30, 30, 750, 120});
    PageControls::makeHeading(
        heading, "Configure the presence and type of Azimut, Pol./Elev. Rotators and Mast");
    // The pol./elev. label takes identifier 5 and the azimuth label 6, although the azimuth row
    // sits higher (y 191 against 241).
    QLabel* polElevType = label(5, "STPolElevType", {455, 241, 52, 24});
    QLabel* azimutType = label(6, "STAzimutType", {455, 191, 52, 24});
    QCheckBox* azimutUsed = box(7, "CBAzimutUsed", {95, 188, 213, 26}, "Azimut Rotator used", true);
    // The azimuth used box is enabled through its notifier. Unlike the pol./elev. and mast used
    // boxes, its enabled state gets no model binding below.
    IControlNotifier::of(azimutUsed).setEnabled(true);
    QCheckBox* azimutAC = box(8, "CBAzimutAC", {516, 190, 59, 26}, "AC", false);
    azimutAC->setChecked(false);
    QCheckBox* azimutDC = box(9, "CBAzimutDC", {580, 190, 62, 26}, "DC", false);
    QCheckBox* polElevUsed =
        box(10, "CBPolElevUsed", {95, 238, 242, 26}, "Pol./Elev. Rotator used", true);
    QCheckBox* polElevAC = box(11, "CBPolElevAC", {516, 240, 59, 26}, "AC", false);
    polElevAC->setChecked(false);
    QCheckBox* polElevDC = box(12, "CBPolElevDC", {580, 240, 62, 26}, "DC", false);
    // The mast row, identifier 13, is the third frame at y 280, below the rows at 180 and 230.
    groupBox(13, {60, 280, 690, 45});
    QCheckBox* mastUsed = box(14, "CBMastUsed", {95, 288, 124, 26}, "Mast used", true);
    page->setFont(ILooks::arial(16, QFont::Normal));

    // The object bindings in the order of their refresh.
    struct Flag
    {
        // box is the bound check box, event the model's notification, and get and set the model
        // flag's accessors.
        QCheckBox* box;
        INotificationId event;
        Get get;
        Set set;
    };
    // Bound in this order: the AC/DC boxes, then the used boxes (pol./elev. before azimuth), then
    // mast.
    const Flag flags[] = {
        {azimutAC, KT840TypeLogic::axis1ACId, &KT840TypeLogic::isAxis1AC,
         &KT840TypeLogic::enableAxis1AC},
        {azimutDC, KT840TypeLogic::axis1DCId, &KT840TypeLogic::isAxis1DC,
         &KT840TypeLogic::enableAxis1DC},
        {polElevAC, KT840TypeLogic::axis2ACId, &KT840TypeLogic::isAxis2AC,
         &KT840TypeLogic::enableAxis2AC},
        {polElevDC, KT840TypeLogic::axis2DCId, &KT840TypeLogic::isAxis2DC,
         &KT840TypeLogic::enableAxis2DC},
        {polElevUsed, KT840TypeLogic::axis2UsedId, &KT840TypeLogic::isAxis2Used,
         &KT840TypeLogic::enableAxis2Used},
        {azimutUsed, KT840TypeLogic::axis1UsedId, &KT840TypeLogic::isAxis1Used,
         &KT840TypeLogic::enableAxis1Used},
        {mastUsed, KT840TypeLogic::axis3UsedId, &KT840TypeLogic::isAxis3Used,
         &KT840TypeLogic::enableAxis3Used},
    };
    // A box that is checked stores 1, and 0 otherwise; the model's event sets the check from the
    // getter when the getter returns nonzero.
    for (const Flag& f : flags)
        bindings().checkBox(
            f.box, f.event, [get = f.get](KT840TypeLogic& m) { return (m.*get)(); },
            [set = f.set](KT840TypeLogic& m, int32_t v) { (m.*set)(v); });
    // These bind each box's own enabled state, not its check, to the axis2 and axis3 enabled
    // flags, both ways.
    const Flag enabling[] = {
        {polElevUsed, KT840TypeLogic::axis2EnabledId, &KT840TypeLogic::isAxis2Enabled,
         &KT840TypeLogic::enableAxis2Enabled},
        {mastUsed, KT840TypeLogic::axis3EnabledId, &KT840TypeLogic::isAxis3Enabled,
         &KT840TypeLogic::enableAxis3Enabled},
    };
    for (const Flag& f : enabling)
        bindings().enabledState(
            f.box, f.event, [get = f.get](KT840TypeLogic& m) { return (m.*get)(); },
            [set = f.set](KT840TypeLogic& m, int32_t v) { (m.*set)(v); });

    // Each rotator row's "used" box enables the row's type controls.
    rowEnabling_ = {
        &bindings().enables(polElevUsed, polElevAC),   &bindings().enables(polElevUsed, polElevDC),
        &bindings().enables(polElevUsed, polElevType), &bindings().enables(azimutUsed, azimutType),
        &bindings().enables(azimutUsed, azimutAC),     &bindings().enables(azimutUsed, azimutDC),
    };
}

void NbpRotorImpl::connectSubparts()
{
    // enables makes the used box's selected-state connection first. Firing connection 0 of all six
    // bindings therefore sets each type label and AC/DC box enabled exactly when its row's used
    // box is checked.
    for (IVBBinding* b : rowEnabling_)
        b->connection(0).fire();
}
