#pragma once

#include <pages/ModelPage.hpp>

class KT840TypeLogic;

// The notebook page "1. Location of Rotators" (a placeholder until the page itself is built).
class NbpPW840 : public ModelPage<KT840TypeLogic> {
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpPW840::kT840TypeLogicId";

    NbpPW840(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
         const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpPW840() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 360); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpPW840& initializePart();
    // The object the page shows; the same one again changes nothing.
    NbpPW840& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic();
};
