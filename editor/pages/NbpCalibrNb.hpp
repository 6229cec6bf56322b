#pragma once

#include <pages/KT840Page.hpp>

class NbpCalibrNbImpl;
class PoCalibration;

// The notebook page "5. Calibration": the calibration values of the three
// axes, one tab with a PoCalibration panel each ("Azimut Rotator",
// "Pol./Elev. Rotator", "Mast"). When the page is ready (initializePart) it
// labels the Pol./Elev. and Mast panels, which makes them.
class NbpCalibrNb : public KT840Page<NbpCalibrNb>
{
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpCalibrNb::kT840TypeLogicId";

    NbpCalibrNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpCalibrNb() override;

    // The panels of the three tabs; each is created when first asked for.
    PoCalibration& poCalibrationAzimut();
    PoCalibration& poCalibrationPolElev();
    PoCalibration& poCalibrationMast();

private:
    NbpCalibrNbImpl& pageImpl() const;
};
