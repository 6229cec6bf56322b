#include <pages/NbpCalibrNb.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/PlaceholderPageImpl.hpp>

NbpCalibrNb::NbpCalibrNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect, const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PlaceholderPageImpl<KT840TypeLogic>>("5. Calibration"), kT840TypeLogicId)
{
}

NbpCalibrNb::~NbpCalibrNb() = default;

NbpCalibrNb& NbpCalibrNb::initializePart()
{
    signalReady();
    return *this;
}

NbpCalibrNb& NbpCalibrNb::setKT840TypeLogic(KT840TypeLogic* model)
{
    setTarget(model);
    return *this;
}

KT840TypeLogic* NbpCalibrNb::getKT840TypeLogic()
{
    return target();
}
