#include <pages/NbpRotor.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/PlaceholderPageImpl.hpp>

NbpRotor::NbpRotor(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect, const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PlaceholderPageImpl<KT840TypeLogic>>("2. Type of Rotators"), kT840TypeLogicId)
{
}

NbpRotor::~NbpRotor() = default;

NbpRotor& NbpRotor::initializePart()
{
    signalReady();
    return *this;
}

NbpRotor& NbpRotor::setKT840TypeLogic(KT840TypeLogic* model)
{
    setTarget(model);
    return *this;
}

KT840TypeLogic* NbpRotor::getKT840TypeLogic()
{
    return target();
}
