#pragma once

#include <pages/ModelPage.hpp>

#include <model/AdCtrl.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

class NbpAdminImpl;

// The notebook page "6. Admin": the administrator values of the card, in a
// general area and on the sub-notebook's tabs "Control 1" to "Control 3".
// Its fields take input only when the program was started with the
// administrator switch; without it the calibration password is masked.
class NbpAdmin : public ModelPage<AdCtrl>
{
public:
    static constexpr INotificationId adCtrlId = "NbpAdmin::adCtrlId";

    // Builds the sub-notebook with "Control 1", the general area and the
    // page's connections; the page holds no AdCtrl yet.
    NbpAdmin(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpAdmin() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 400); }

    // Signals IVBMiscellaneousIds::readyId, on which the page applies the
    // administrator switch (once).
    NbpAdmin& initializePart();

    // The same AdCtrl again changes nothing; another one refreshes every
    // field and signals adCtrlId. The AdCtrl is not owned.
    NbpAdmin& setAdCtrl(AdCtrl* adCtrl);
    AdCtrl* getAdCtrl();

    NbpAdminImpl& adminImpl() const { return *impl_; }

private:
    using ModelPage<AdCtrl>::setTarget;
    using ModelPage<AdCtrl>::target;

    NbpAdmin(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style, std::unique_ptr<NbpAdminImpl> impl);

    NbpAdminImpl* impl_;
};
