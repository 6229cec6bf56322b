/*
 * Builds the rotator-location page. It creates the frame, heading and remote-bus check box at
 * identifiers 1 to 3, and binds the box both ways to the model's axisI2cRemote flag. It also
 * re-signals the box's selected event as the page's own cBPW840PresentSelectedId.
 */
#include <pages/NbpPW840Impl.hpp>

#include <pages/NbpPW840.hpp>
#include <pages/PageControls.hpp>

#include <gui/ILooks.hpp>
#include <model/KT840TypeLogic.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

void NbpPW840Impl::buildSubparts()
{
    frame_ = control<QGroupBox>(part(), 1, "GBFrame", {30, 150, 750, 190});
    frame_->setTitle(QString());
    heading_ = control<QLabel>(part(), 2, "STHeading", {30, 30, 750, 120});
    PageControls::makeHeading(heading_,
                              "Configure if the location of the Rotator control is remote");
    present_ = control<QCheckBox>(part(), 3, "CBPW840Present", {313, 245, 278, 26});
    present_->setText(PageControls::text("Controlled over remote bus"));
    present_->setFont(ILooks::arial(16, QFont::Normal));

    bindings().checkBox(
        present_, KT840TypeLogic::axisI2cRemoteId,
        [](KT840TypeLogic& m) { return m.isAxisI2cRemote(); },
        [](KT840TypeLogic& m, int32_t v) { m.enableAxisI2cRemote(v); });
    // Each selected event of the box makes the page part notify cBPW840PresentSelectedId, so
    // observers need only the part and not the check box.
    bindings().promote(present_, IControlNotifier::selectedId, *part(),
                       NbpPW840::cBPW840PresentSelectedId);
}
