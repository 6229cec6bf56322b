#pragma once

#include <pages/PageImplBase.hpp>

#include <gui/ICanvas.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include <memory>

// A notebook page part that shows one object (KT840TypeLogic, AdCtrl): a
// canvas with its implementation object, which the constructor builds. The
// accessors named after the object forward to target and setTarget: those of
// the card pages come with KT840Page (setKT840TypeLogic, getKT840TypeLogic),
// the administrator page writes its own (setAdCtrl, getAdCtrl).
//
// `targetEventId` ("NbpRotor::kT840TypeLogicId", the page's own constant) is
// signalled by the part whenever the object changes (once its notification
// is on).
template <class Model> class ModelPage : public ICanvas
{
public:
    ~ModelPage() override { impl_.reset(); }

    PageImplBase<Model>& impl() const { return *impl_; }
    Model* target() { return impl_->target(); }
    void setTarget(Model* model) { impl_->setTarget(model); }

protected:
    ModelPage(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
              const Style& style, std::unique_ptr<PageImplBase<Model>> impl,
              INotificationId targetEventId)
        : ICanvas(id, parent, owner, rect, style), impl_(std::move(impl))
    {
        impl_->attachPart(*this);
        impl_->relayTargetChanges(*this, targetEventId);
    }

    void signalReady() { notifyObservers(IVBMiscellaneousIds::readyId); }

private:
    std::unique_ptr<PageImplBase<Model>> impl_;
};
