/*
 * Creates the eight controls of the calibration panel with ids w_+1 to w_+8, enabling each
 * control's notification. It then attaches one connection per control that forwards the control's
 * selected or text event as the panel's own event through forward. The arrays forwards and sources
 * and the list connections_ are parallel by index k. buildSubparts builds only once, guarded by
 * part_. The destructor detaches the connections in reverse creation order, then deletes the
 * controls, then frees the connections from last to first.
 */
#include <pages/PoCalibrationImpl.hpp>

#include <pages/PageControls.hpp>
#include <pages/PoCalibration.hpp>

#include <gui/IControlNotifier.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace
{

// Connection k forwards `event` of its control as the panel's `panelEvent`.
struct Forward
{
    INotificationId event;
    INotificationId panelEvent;
};

// Ordered by connection index, not by creation order. For example, k 2 pairs with efPos1_ in
// sources, and its text event becomes eFPos1ValueAsIntId.
constexpr Forward forwards[8] = {
    {IControlNotifier::selectedId, PoCalibration::cBCalibratedSelectedId},
    {IControlNotifier::textId, PoCalibration::sTPos2TextId},
    {IControlNotifier::textId, PoCalibration::eFPos1ValueAsIntId},
    {IControlNotifier::textId, PoCalibration::eFPos2ValueAsIntId},
    {IControlNotifier::textId, PoCalibration::eFPosParkValueAsDoubleId},
    {IControlNotifier::textId, PoCalibration::sTPos1TextId},
    {IControlNotifier::textId, PoCalibration::sTPosParkUnitTextId},
    {IControlNotifier::textId, PoCalibration::sTPosParkTextId},
};

template <class T>
T* make(PoCalibration& panel, unsigned long id, const char* name, const QRect& rect)
{
    T* control = PageControls::create<T>(&panel, id, name, rect);
    // Turned on for every control, labels included, so a label's text change also reaches the
    // panel.
    IControlNotifier::of(control).enableNotification();
    return control;
}

QLabel* makeLabel(PoCalibration& panel, unsigned long id, const char* name, const QRect& rect,
                  const char* text, bool aligned)
{
    auto* label = make<QLabel>(panel, id, name, rect);
    // Only the three position labels get the label style; the unit label does not.
    if (aligned)
        PageControls::makeLabel(label);
    label->setText(PageControls::text(text));
    return label;
}

} // namespace

PoCalibrationImpl::~PoCalibrationImpl()
{
    // Control by control, the last created first (CBCalibrated back to
    // STPos2): the connection of each control in that order.
    for (int k : {0, 4, 3, 2, 6, 5, 7, 1})
        if (connections_[k])
            connections_[k]->detach();
    delete cbCalibrated_.data();
    delete efPosPark_.data();
    delete efPos2_.data();
    delete efPos1_.data();
    delete stPosParkUnit_.data();
    delete stPos1_.data();
    delete stPosPark_.data();
    delete stPos2_.data();
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
        it->reset();
}

void PoCalibrationImpl::attachPart(PoCalibration& part)
{
    // The panel's id is the base for the control ids w_+1 to w_+8.
    w_ = part.id();
    buildSubparts(part);
}

void PoCalibrationImpl::buildSubparts(PoCalibration& part)
{
    // A second call does nothing, so the controls and connections are built once.
    if (part_)
        return;
    part_ = &part;
    stPos2_ = makeLabel(part, w_ + 1, "STPos2", {75, 58, 94, 16}, "360\xB0 Position :", true);
    stPosPark_ = makeLabel(part, w_ + 2, "STPosPark", {75, 83, 94, 16}, "Park Position :", true);
    stPos1_ = makeLabel(part, w_ + 3, "STPos1", {91, 33, 78, 16}, "0\xB0 Position :", true);
    stPosParkUnit_ = makeLabel(part, w_ + 4, "STPosParkUnit", {230, 83, 26, 16}, "Deg", false);
    efPos1_ = make<QLineEdit>(part, w_ + 5, "EFPos1", {175, 30, 50, 22});
    efPos2_ = make<QLineEdit>(part, w_ + 6, "EFPos2", {175, 55, 50, 22});
    efPosPark_ = make<QLineEdit>(part, w_ + 7, "EFPosPark", {175, 80, 50, 22});
    cbCalibrated_ = make<QCheckBox>(part, w_ + 8, "CBCalibrated", {305, 40, 89, 18});
    cbCalibrated_->setText(PageControls::text("Calibrated"));

    QWidget* sources[8] = {cbCalibrated_, stPos2_, efPos1_,        efPos2_,
                           efPosPark_,    stPos1_, stPosParkUnit_, stPosPark_};
    for (std::size_t k = 0; k < connections_.size(); ++k)
    {
        // A slot already filled keeps its connection.
        if (connections_[k])
            continue;
        connections_[k] = std::make_unique<PoCalibrationConn>(*this, &PoCalibrationImpl::forward,
                                                              static_cast<int>(k));
        connections_[k]->attach(IControlNotifier::of(sources[k]), forwards[k].event);
    }
}

void PoCalibrationImpl::forward(int k, const INotificationEvent&)
{
    // The control's event data is dropped; the panel's event carries only its id.
    part_->notifyObservers(forwards[static_cast<std::size_t>(k)].panelEvent);
}
