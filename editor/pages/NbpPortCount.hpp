#pragma once

#include <pages/KT840Page.hpp>

// The notebook page "3. Control Ports": the number of control ports in use and, for
// each of the four ports, its title, whether it uses 16-bit antenna masks,
// and the I2C channels and addresses of its low-byte and high-byte devices.
class NbpPortCount : public KT840Page<NbpPortCount>
{
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpPortCount::kT840TypeLogicId";

    NbpPortCount(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                 const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpPortCount() override;
};
