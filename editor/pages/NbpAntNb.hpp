#pragma once

#include <pages/KT840Page.hpp>

#include <QRect>

class KT840TypeLogic;
class NbpAntNbImpl;

// The notebook page "4. Port Names": a heading over a notebook of four port
// parts, "Control Port 1" to "Control Port 4", each bound to its port's shown
// antenna list and antenna count in the card model. A count change merges the
// port's list into the model's base list before the model rebuilds the list.
// Port part 1 is made with the page, the others when their tab is first
// shown, at the latest with the first model.
class NbpAntNb : public KT840Page<NbpAntNb>
{
    Q_OBJECT
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpAntNb::kT840TypeLogicId";

    NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpAntNb() override;

    static QRect defaultFramingSpec() { return QRect(30, 30, 810, 400); }

    // The model held, or null; asking makes no variable (and no port part).
    KT840TypeLogic* getKT840TypeLogic() const;

    NbpAntNbImpl& impl() const;
};
