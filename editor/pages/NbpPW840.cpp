#include <pages/NbpPW840.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/PlaceholderPageImpl.hpp>

NbpPW840::NbpPW840(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect, const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PlaceholderPageImpl<KT840TypeLogic>>("1. Location of Rotators"), kT840TypeLogicId)
{
}

NbpPW840::~NbpPW840() = default;

NbpPW840& NbpPW840::initializePart()
{
    signalReady();
    return *this;
}

NbpPW840& NbpPW840::setKT840TypeLogic(KT840TypeLogic* model)
{
    setTarget(model);
    return *this;
}

KT840TypeLogic* NbpPW840::getKT840TypeLogic()
{
    return target();
}
