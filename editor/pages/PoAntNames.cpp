/*
 * Each getter and setter of the part goes through impl(), which reaches the spin button, the "High
 * byte..." button and the container. The edited entry is the target of the page frame's variable,
 * so setting it goes through setTarget.
 */
#include <pages/PoAntNames.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/INumericSpinButton.hpp>
#include <model/NameObject.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>

#include <QPushButton>

#include <climits>

PoAntNames::PoAntNames(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                       const ICanvas::Style& style)
    : ModelPage(id, parent, owner, rect, style, std::make_unique<PoAntNamesImpl>(), nameObjectId)
{
}

PoAntNames::~PoAntNames() = default;

PoAntNamesImpl& PoAntNames::impl() const
{
    // The cast holds because the constructor hands ModelPage a PoAntNamesImpl.
    return static_cast<PoAntNamesImpl&>(ModelPage::impl());
}

PoAntNames& PoAntNames::initializePart()
{
    signalReady();
    return *this;
}

long PoAntNames::getNSBAntCountValue() const
{
    return impl().countSpin()->value();
}

PoAntNames& PoAntNames::setNSBAntCountValue(long value)
{
    // The long is clamped to the int range before it reaches the spin button, so it cannot wrap.
    // Where long is 64-bit, 3000000000 becomes INT_MAX.
    impl().countSpin()->setValue(value < INT_MIN   ? INT_MIN
                                 : value > INT_MAX ? INT_MAX
                                                   : static_cast<int>(value));
    return *this;
}

unsigned long PoAntNames::getNSBAntCountLimit() const
{
    return impl().countSpin()->limit();
}

PoAntNames& PoAntNames::setNSBAntCountLimit(unsigned long limit)
{
    impl().countSpin()->setLimit(limit);
    return *this;
}

IRange PoAntNames::getNSBAntCountRange() const
{
    return impl().countSpin()->range();
}

// The second argument is accepted but not used.
PoAntNames& PoAntNames::setNSBAntCountRange(const IRange& range, int)
{
    impl().countSpin()->setRange(range);
    return *this;
}

int PoAntNames::getPBBitsHEnabled() const
{
    // The enabled state comes back as 1 or 0, and any nonzero argument to the setter enables the
    // button.
    return IControlNotifier::of(impl().highByteButton()).isEnabled() ? 1 : 0;
}

PoAntNames& PoAntNames::setPBBitsHEnabled(int enabled)
{
    IControlNotifier::of(impl().highByteButton()).setEnabled(enabled != 0);
    return *this;
}

AntListPtr PoAntNames::getVBCCAntNamesItems() const
{
    return impl().container()->items();
}

PoAntNames& PoAntNames::setVBCCAntNamesItems(AntListPtr list)
{
    impl().setItems(std::move(list));
    return *this;
}

NameObject* PoAntNames::getNameObject() const
{
    return impl().entry();
}

PoAntNames& PoAntNames::setNameObject(NameObject* entry)
{
    // A null entry makes entryChanged clear both name fields.
    setTarget(entry);
    return *this;
}
