#pragma once

#include <pages/ModelPage.hpp>

class KT840TypeLogic;

// The notebook page "5. Calibration" (a placeholder until the page itself is built).
class NbpCalibrNb : public ModelPage<KT840TypeLogic> {
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpCalibrNb::kT840TypeLogicId";

    NbpCalibrNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
         const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpCalibrNb() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 360); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpCalibrNb& initializePart();
    // The object the page shows; the same one again changes nothing.
    NbpCalibrNb& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic();
};
