/*
 * Creates the antenna-names page around an NbpAntNbImpl and reads the model through it.
 */
#include <pages/NbpAntNb.hpp>

#include <pages/NbpAntNbImpl.hpp>

NbpAntNb::NbpAntNb(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style)
    : KT840Page(id, parent, owner, rect, style, std::make_unique<NbpAntNbImpl>())
{
}

NbpAntNb::~NbpAntNb() = default;

KT840TypeLogic* NbpAntNb::getKT840TypeLogic() const
{
    return impl().model();
}

NbpAntNbImpl& NbpAntNb::impl() const
{
    // Valid because the constructor always installs an NbpAntNbImpl.
    return static_cast<NbpAntNbImpl&>(ModelPage::impl());
}
