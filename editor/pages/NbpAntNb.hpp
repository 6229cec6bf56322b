#pragma once

#include <gui/ICanvas.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>

class KT840TypeLogic;
class NbpAntNbImpl;

// The notebook page "4. Port Names": a heading over a notebook of four port
// parts, "Control Port 1" to "Control Port 4", each bound to its port's shown
// antenna list and antenna count in the card model. A count change merges the
// port's list into the model's base list before the model rebuilds the list.
class NbpAntNb : public ICanvas
{
    Q_OBJECT
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpAntNb::kT840TypeLogicId";

    NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpAntNb() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 400); }

    // Signals IVBMiscellaneousIds::readyId.
    NbpAntNb& initializePart();

    // The model the page shows (not owned); the same one again changes nothing.
    NbpAntNb& setKT840TypeLogic(KT840TypeLogic* model);
    KT840TypeLogic* getKT840TypeLogic() const;

    NbpAntNbImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<NbpAntNbImpl> impl_;
};
