#include <pages/PoAntNames.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/INumericSpinButton.hpp>
#include <model/NameObject.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include <QPushButton>

#include <climits>

PoAntNames::PoAntNames(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                       const ICanvas::Style& style)
    : ICanvas(id, parent, owner, rect, style), impl_(std::make_unique<PoAntNamesImpl>())
{
    impl_->attachPart(*this);
}

PoAntNames::~PoAntNames()
{
    impl_.reset();
}

PoAntNames& PoAntNames::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

long PoAntNames::getNSBAntCountValue() const
{
    return impl_->countSpin()->value();
}

PoAntNames& PoAntNames::setNSBAntCountValue(long value)
{
    impl_->countSpin()->setValue(value < INT_MIN   ? INT_MIN
                                 : value > INT_MAX ? INT_MAX
                                                   : static_cast<int>(value));
    return *this;
}

unsigned long PoAntNames::getNSBAntCountLimit() const
{
    return impl_->countSpin()->limit();
}

PoAntNames& PoAntNames::setNSBAntCountLimit(unsigned long limit)
{
    impl_->countSpin()->setLimit(limit);
    return *this;
}

IRange PoAntNames::getNSBAntCountRange() const
{
    return impl_->countSpin()->range();
}

PoAntNames& PoAntNames::setNSBAntCountRange(const IRange& range, int)
{
    impl_->countSpin()->setRange(range);
    return *this;
}

int PoAntNames::getPBBitsHEnabled() const
{
    return IControlNotifier::of(impl_->highByteButton()).isEnabled() ? 1 : 0;
}

PoAntNames& PoAntNames::setPBBitsHEnabled(int enabled)
{
    IControlNotifier::of(impl_->highByteButton()).setEnabled(enabled != 0);
    return *this;
}

AntListPtr PoAntNames::getVBCCAntNamesItems() const
{
    return impl_->container()->items();
}

PoAntNames& PoAntNames::setVBCCAntNamesItems(AntListPtr list)
{
    impl_->setItems(std::move(list));
    return *this;
}

NameObject* PoAntNames::getNameObject() const
{
    return impl_->entry();
}

PoAntNames& PoAntNames::setNameObject(NameObject* entry)
{
    impl_->entryVariable().setTarget(entry);
    return *this;
}
