/*
 * Wires the admin page to its NbpAdminImpl and routes the page's AdCtrl through ModelPage's
 * target. Both the setter and the getter first make the impl create its bindings, which it does
 * only once.
 */
#include <admin/NbpAdmin.hpp>

#include <admin/NbpAdminImpl.hpp>

NbpAdmin::NbpAdmin(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style)
    : NbpAdmin(id, parent, owner, rect, style, std::make_unique<NbpAdminImpl>())
{
}

NbpAdmin::NbpAdmin(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style, std::unique_ptr<NbpAdminImpl> impl)
    : ModelPage<AdCtrl>(id, parent, owner, rect, style, std::move(impl), adCtrlId),
      impl_(static_cast<NbpAdminImpl*>(&ModelPage<AdCtrl>::impl()))
{
}

NbpAdmin::~NbpAdmin() = default;

NbpAdmin& NbpAdmin::initializePart()
{
    signalReady();
    return *this;
}

NbpAdmin& NbpAdmin::setAdCtrl(AdCtrl* adCtrl)
{
    impl_->createAdCtrlVariable();
    setTarget(adCtrl);
    return *this;
}

AdCtrl* NbpAdmin::getAdCtrl()
{
    impl_->createAdCtrlVariable();
    return target();
}
