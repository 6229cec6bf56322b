#pragma once

#include <pages/ModelPage.hpp>

class KT840TypeLogic;

// The notebook page "4. Port Names" (a placeholder until the page itself is built).
class NbpAntNb : public ModelPage<KT840TypeLogic> {
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpAntNb::kT840TypeLogicId";

    NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
         const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpAntNb() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 400); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpAntNb& initializePart();
    // The object the page shows; the same one again changes nothing.
    NbpAntNb& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic();
};
