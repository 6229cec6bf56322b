#pragma once

#include <pages/ModelPage.hpp>

class KT840TypeLogic;

// The notebook page "2. Type of Rotators" (a placeholder until the page itself is built).
class NbpRotor : public ModelPage<KT840TypeLogic> {
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpRotor::kT840TypeLogicId";

    NbpRotor(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
         const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpRotor() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 360); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpRotor& initializePart();
    // The object the page shows; the same one again changes nothing.
    NbpRotor& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic();
};
