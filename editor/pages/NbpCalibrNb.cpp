/*
 * Creates the calibration page with its NbpCalibrNbImpl and hands out the three axis panels
 * through the impl's panel(), which builds a missing panel on first request.
 */
#include <pages/NbpCalibrNb.hpp>

#include <pages/NbpCalibrNbImpl.hpp>

NbpCalibrNb::NbpCalibrNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                         const ICanvas::Style& style)
    : KT840Page(id, parent, owner, rect, style, std::make_unique<NbpCalibrNbImpl>())
{
}

NbpCalibrNb::~NbpCalibrNb() = default;

PoCalibration& NbpCalibrNb::poCalibrationAzimut()
{
    return pageImpl().panel(NbpCalibrNbImpl::azimut);
}

PoCalibration& NbpCalibrNb::poCalibrationPolElev()
{
    return pageImpl().panel(NbpCalibrNbImpl::polElev);
}

PoCalibration& NbpCalibrNb::poCalibrationMast()
{
    return pageImpl().panel(NbpCalibrNbImpl::mast);
}

NbpCalibrNbImpl& NbpCalibrNb::pageImpl() const
{
    // Valid because the constructor always installs an NbpCalibrNbImpl.
    return static_cast<NbpCalibrNbImpl&>(impl());
}
