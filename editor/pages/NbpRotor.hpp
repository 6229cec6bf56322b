#pragma once

#include <pages/KT840Page.hpp>

// The notebook page "2. Type of Rotators": which axes are present (azimuth
// rotator, pol./elev. rotator, mast) and whether each rotator's motor is AC
// or DC. Each rotator's "used" box enables the type controls of its row.
class NbpRotor : public KT840Page<NbpRotor>
{
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpRotor::kT840TypeLogicId";

    NbpRotor(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpRotor() override;
};
