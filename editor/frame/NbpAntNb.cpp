/*
 * A placeholder notebook page that shows a KT840TypeLogic through ModelPage. Setting and reading
 * the shown object go to ModelPage's target, and initializePart only signals ready.
 */
#include <frame/NbpAntNb.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/PlaceholderPageImpl.hpp>

NbpAntNb::NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect, const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PlaceholderPageImpl<KT840TypeLogic>>("4. Port Names"), kT840TypeLogicId)
{
}

NbpAntNb::~NbpAntNb() = default;

NbpAntNb& NbpAntNb::initializePart()
{
    signalReady();
    return *this;
}

NbpAntNb& NbpAntNb::setKT840TypeLogic(KT840TypeLogic* model)
{
    setTarget(model);
    return *this;
}

KT840TypeLogic* NbpAntNb::getKT840TypeLogic()
{
    return target();
}
