#include <pages/NbpAntNb.hpp>

#include <model/KT840TypeLogic.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

NbpAntNb::NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style)
    : ICanvas(id, parent, owner, rect, style), impl_(std::make_unique<NbpAntNbImpl>())
{
    impl_->attachPart(*this);
}

NbpAntNb::~NbpAntNb()
{
    impl_.reset();
}

NbpAntNb& NbpAntNb::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

NbpAntNb& NbpAntNb::setKT840TypeLogic(KT840TypeLogic* model)
{
    impl_->variable().setTarget(model);
    return *this;
}

KT840TypeLogic* NbpAntNb::getKT840TypeLogic() const
{
    return impl_->model();
}
