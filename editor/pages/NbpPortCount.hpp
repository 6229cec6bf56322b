#pragma once

#include <pages/ModelPage.hpp>

class KT840TypeLogic;

// The notebook page "3. Control Ports" (a placeholder until the page itself is built).
class NbpPortCount : public ModelPage<KT840TypeLogic> {
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpPortCount::kT840TypeLogicId";

    NbpPortCount(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
         const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpPortCount() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 360); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpPortCount& initializePart();
    // The object the page shows; the same one again changes nothing.
    NbpPortCount& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic();
};
