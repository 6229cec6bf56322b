/*
 * Frame window of the mask editor. The constructor sizes it to its designed client height and then
 * hands it to FwBitSelectorImpl, which builds the controls. The mask accessors read and write that
 * impl's BitSelector model.
 */
#include <windows/FwBitSelector.hpp>

#include <model/BitSelector.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwBitSelectorImpl.hpp>

FwBitSelector::FwBitSelector(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                             const IFrameWindow::Style& style, const char* title)
    : IFrameWindow(id, parent, owner, rect, style, title),
      impl_(std::make_unique<FwBitSelectorImpl>())
{
    // Equal minimum and maximum sizes mark a fixed-size frame, whose height only setFixedSize can
    // change; otherwise a plain resize keeps it resizable.
    if (minimumSize() == maximumSize())
        setFixedSize(width(), clientHeight);
    else
        resize(width(), clientHeight);
    impl_->attachPart(*this);
}

FwBitSelector::~FwBitSelector()
{
    // The impl is destroyed before the IFrameWindow base, so it detaches its connections and
    // deletes its controls while the window still exists.
    impl_.reset();
}

IFrameWindow::Style FwBitSelector::defaultStyle()
{
    IFrameWindow::Style s;
    s.visible = false;
    s.sizingBorder = false;
    s.minimizeButton = false;
    s.maximizeButton = false;
    s.dialog = true;
    return s;
}

FwBitSelector& FwBitSelector::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

FwBitSelector& FwBitSelector::setBitSelectorAndMask(int mask)
{
    // Reaching bitSelector() creates the model if it does not exist yet.
    impl_->bitSelector().setAndMask(mask);
    return *this;
}

int FwBitSelector::getBitSelectorAndMask() const
{
    return impl_->bitSelector().andMask();
}

FwBitSelector& FwBitSelector::setBitSelectorOrMask(int mask)
{
    impl_->bitSelector().setOrMask(mask);
    return *this;
}

int FwBitSelector::getBitSelectorOrMask() const
{
    return impl_->bitSelector().orMask();
}
