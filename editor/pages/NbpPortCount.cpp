#include <pages/NbpPortCount.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/PlaceholderPageImpl.hpp>

NbpPortCount::NbpPortCount(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect, const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PlaceholderPageImpl<KT840TypeLogic>>("3. Control Ports"), kT840TypeLogicId)
{
}

NbpPortCount::~NbpPortCount() = default;

NbpPortCount& NbpPortCount::initializePart()
{
    signalReady();
    return *this;
}

NbpPortCount& NbpPortCount::setKT840TypeLogic(KT840TypeLogic* model)
{
    setTarget(model);
    return *this;
}

KT840TypeLogic* NbpPortCount::getKT840TypeLogic()
{
    return target();
}
