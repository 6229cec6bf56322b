/*
 * Builds and runs the antenna-name page. buildSubparts places the labels, the count spin button,
 * the name fields, the mask buttons and the container, then wires them. Selecting a row makes its
 * entry the variable's target, and the two name fields are bound both ways to that entry. Each
 * mask button opens a FwBitSelector for its byte, which reaches mask_[byte - 1] through a
 * factory-created notification. Control events are passed on as the part's own notifications, and
 * teardown detaches every connection before the mask variables and controls are deleted.
 */
#include <pages/PoAntNamesImpl.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/IEntryLimit.hpp>
#include <gui/ILooks.hpp>
#include <gui/INumericSpinButton.hpp>
#include <model/NameObject.hpp>
#include <pages/PageControls.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <parts/ConnectionGuard.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <windows/FwBitSelector.hpp>

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{
// Character limits for the long and the short name fields.
constexpr int longNameLimit = 16;
constexpr int shortNameLimit = 6;
// Two digits: counts 10 to 12 can be typed.
constexpr unsigned long countLimit = 2;
constexpr IRange countRange{1, 12};
} // namespace

PoAntNamesImpl::PoAntNamesImpl()
{
    enableNotification();
}

PoAntNamesImpl::~PoAntNamesImpl()
{
    // Every connection is detached before any mask variable or control is deleted, so none of the
    // deletions below is observed.
    connections_.detachAll();
    detachAll();
    mask_[1].reset();
    mask_[0].reset();
    // The controls are deleted in the reverse of their creation order in buildSubparts, the last
    // made first.
    for (QWidget* w :
         std::initializer_list<QWidget*>{high_, container_, update_, low_, shortName_, longName_,
                                         count_, maskLabel_, longLabel_, shortLabel_, countLabel_})
        delete w;
}

void PoAntNamesImpl::buildSubparts()
{
    // Each helper gives its control the identifier W + k. Here k runs from 1 to 11, and the mask
    // windows take W + 12 and W + 13, so no two identifiers of the page are the same.
    auto label = [this](unsigned long k, const char* name, const QRect& rect, const char* text)
    {
        auto* l = control<QLabel>(part(), k, name, rect);
        l->setText(PageControls::text(text));
        return l;
    };
    auto button = [this](unsigned long k, const char* name, const QRect& rect, const char* text)
    {
        auto* b = control<QPushButton>(part(), k, name, rect);
        b->setText(PageControls::text(text));
        // Notification is enabled so that the clickedId connections made below receive the clicks.
        IControlNotifier::of(b).enableNotification();
        return b;
    };
    auto field = [this](unsigned long k, const char* name, const QRect& rect, int limit)
    {
        auto* f = control<QLineEdit>(part(), k, name, rect);
        IEntryLimit::install(f, limit);
        IControlNotifier::of(f).enableNotification();
        return f;
    };

    countLabel_ = label(1, "STAntCount", QRect(10, 14, 69, 16), "Ant. Count:");
    shortLabel_ = label(2, "STShort", QRect(41, 63, 38, 16), "Short:");
    longLabel_ = label(3, "STLong", QRect(43, 38, 36, 16), "Long:");
    maskLabel_ = label(4, "STMask", QRect(41, 89, 38, 16), "Mask:");
    // Only the three labels beside fields are right-aligned; the count label keeps its default
    // alignment.
    for (QLabel* l : {shortLabel_, longLabel_, maskLabel_})
        PageControls::makeLabel(l);

    count_ = control<INumericSpinButton>(part(), 5, "NSBAntCount", QRect(85, 10, 45, 25));
    count_->setMinimumSize(45, 25);
    count_->setRange(countRange);
    count_->setLimit(countLimit);
    count_->setValue(1);
    // Typed counts take effect on Enter or when the field is left.
    count_->setKeyboardTracking(false);
    IControlNotifier::of(count_).enableNotification();

    longName_ = field(6, "EFLongName", QRect(85, 35, 110, 23), longNameLimit);
    shortName_ = field(7, "EFShortName", QRect(85, 60, 80, 23), shortNameLimit);
    low_ = button(8, "PBBitsL", QRect(85, 115, 110, 25), "Low byte...");
    update_ = button(9, "PBUpdate", QRect(85, 145, 110, 26), "Com. changes");

    container_ = control<PoAntNamesContainer>(part(), 10, "VBCCAntNames", QRect(205, 10, 525, 161));
    container_->setFont(ILooks::monospace(9));
    container_->setTitle(QStringLiteral("Antena Names"));
    container_->enableNotification();

    high_ = button(11, "PBBitsH", QRect(85, 85, 110, 25), "High byte...");

    // 1, 2
    connections_.connect(*this, newFwBitSelector1_FactoryCreatedId, &PoAntNamesImpl::windowCreated,
                         1);
    // Both factory notifications carry the new window as event data. windowCreated stores it as
    // the target of that byte's mask variable.
    connections_.connect(*this, newFwBitSelector2_FactoryCreatedId, &PoAntNamesImpl::windowCreated,
                         2);
    // 3, 4, 5: the selected row's entry, and its names both ways with the
    // entry variable (made here, by the first binding).
    selection_ = &bindings().observe(*container_, PoAntNamesContainer::selectionId,
                                     [this] { selectionToEntry(); });
    // selection_ is kept so that setItems and connectNameObject can rerun selectionToEntry by
    // hand. Each name binding is kept for its busy flag, which entryChanged raises while it clears
    // the fields.
    longNameBinding_ = &bindings().entryText(
        longName_, NameObject::longNameId, [](NameObject& e) { return e.longName(); },
        [](NameObject& e, const std::string& v) { e.setLongName(v); });
    shortNameBinding_ = &bindings().entryText(
        shortName_, NameObject::shortNameId, [](NameObject& e) { return e.shortName(); },
        [](NameObject& e, const std::string& v) { e.setShortName(v); });
    // Before the part signals its new entry: no entry, no names.
    bindings().observe(variable(), IVBVariableClassBase::targetId, [this] { entryChanged(); });
    // 6 to 9
    connections_.connect(IControlNotifier::of(low_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::openMaskWindow, 1);
    // Each button has two connections that run in this order: openMaskWindow makes a new window,
    // then activateMaskWindow shows and raises whatever window the byte's variable holds. With no
    // entry, no window is made, and a still-open earlier window is brought forward instead.
    connections_.connect(IControlNotifier::of(low_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::activateMaskWindow, 1);
    connections_.connect(IControlNotifier::of(high_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::openMaskWindow, 2);
    connections_.connect(IControlNotifier::of(high_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::activateMaskWindow, 2);
    // 10 to 13
    connections_.connect(IControlNotifier::of(update_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::updatePressed);
    connections_.connect(IControlNotifier::of(count_), IControlNotifier::valueId,
                         &PoAntNamesImpl::countChanged);
    connections_.connect(*container_, PoAntNamesContainer::itemsId, &PoAntNamesImpl::itemsChanged);
    // A change in the high button's enabled state is passed on as the part's pBBitsHEnabledId.
    connections_.connect(IControlNotifier::of(high_), IControlNotifier::enabledId,
                         &PoAntNamesImpl::highEnabledChanged);
}

void PoAntNamesImpl::connectNameObject()
{
    // Fires the selection observer once, so the variable takes the selected row's entry, then runs
    // the control sides of the bindings.
    selection_->connection(0).fire();
    bindings().fireControlSides();
}

PoAntNamesImpl::MaskVariable& PoAntNamesImpl::maskVariable(int byte)
{
    // byte is 1 or 2 and maps to index 0 or 1; for example, byte 2 uses mask_[1]. The variable is
    // made on first need.
    if (!mask_[byte - 1])
        createFwBitSelector(byte);
    return *mask_[byte - 1];
}

FwBitSelector* PoAntNamesImpl::maskWindow(int byte) const
{
    // Reads without creating anything, and gives null when there is no variable or no window.
    return mask_[byte - 1] ? mask_[byte - 1]->target() : nullptr;
}

void PoAntNamesImpl::createFwBitSelector(int byte)
{
    IVBCreationBracket bracket;
    mask_[byte - 1] = std::make_unique<MaskVariable>();
    MaskVariable& v = *mask_[byte - 1];
    connections_.connect(v, FwBitSelector::pBCancelButtonClickEventId,
                         &PoAntNamesImpl::maskCancelled, byte);
    // The OK connections run in order: the AND mask and then the OR mask are copied into the entry
    // before closeMaskWindow closes the window.
    connections_.connect(v, FwBitSelector::pBOkButtonClickEventId, &PoAntNamesImpl::maskAndAccepted,
                         byte);
    connections_.connect(v, FwBitSelector::pBOkButtonClickEventId, &PoAntNamesImpl::maskOrAccepted,
                         byte);
    connections_.connect(v, FwBitSelector::pBOkButtonClickEventId, &PoAntNamesImpl::closeMaskWindow,
                         byte);
}

void PoAntNamesImpl::newFwBitSelector1()
{
    newFwBitSelector(1);
}

void PoAntNamesImpl::newFwBitSelector2()
{
    newFwBitSelector(2);
}

void PoAntNamesImpl::newFwBitSelector(int byte)
{
    NameObject* e = entry();
    if (!e)
        return;
    // An earlier window for the same byte is closed before a new one replaces it.
    if (FwBitSelector* previous = maskWindow(byte))
        previous->close();
    const bool low = byte == 1;
    // The low byte uses W + 12 and title1, the high byte W + 13 and title2. The window has no
    // parent, with part() as its owner.
    auto* window = new FwBitSelector(
        windowId() + (low ? 12 : 13), nullptr, part(), FwBitSelector::defaultFramingSpec(),
        FwBitSelector::defaultStyle(), (low ? e->title1() : e->title2()).c_str());
    // A closed mask window goes at once.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->enableNotification();
    // The window starts from the entry's current masks, set before initializePart.
    window->setBitSelectorAndMask(low ? e->andMask1() : e->andMask2());
    window->setBitSelectorOrMask(low ? e->orMask1() : e->orMask2());
    window->initializePart();
    notifyObservers(low ? newFwBitSelector1_FactoryCreatedId : newFwBitSelector2_FactoryCreatedId,
                    window);
}

void PoAntNamesImpl::setItems(AntListPtr list)
{
    // Giving the same list again does nothing, so the selection stays as it is.
    if (list == container_->items())
        return;
    // The selected row is read before the list changes and is selected again in the new list while
    // still in range. For example, with row 3 selected and a new list of 2 rows, the observer is
    // fired by hand instead: selectedElement gives null and the entry is dropped.
    const int row = container_->selectedRow();
    container_->setItems(std::move(list));
    if (row >= 0 && row < container_->rowCount())
        container_->selectRow(row);
    else
        selection_->connection(0).fire();
}

void PoAntNamesImpl::windowCreated(int byte, const INotificationEvent& event)
{
    // Events that carry no window are ignored.
    if (auto* window = event.eventDataAs<FwBitSelector*>())
        maskVariable(byte).setTarget(*window);
}

void PoAntNamesImpl::selectionToEntry()
{
    // With no row selected this is null, which clears the entry.
    setTarget(container_->selectedElement());
}

void PoAntNamesImpl::openMaskWindow(int byte, const INotificationEvent&)
{
    if (byte == 1)
        newFwBitSelector1();
    else
        newFwBitSelector2();
}

void PoAntNamesImpl::activateMaskWindow(int byte, const INotificationEvent&)
{
    if (FwBitSelector* window = maskWindow(byte))
    {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void PoAntNamesImpl::updatePressed(int, const INotificationEvent&)
{
    // These handlers only pass a control's event on as the part's own notification, ignoring the
    // byte and the event data.
    part()->notifyObservers(PoAntNames::pBUpdateButtonClickEventId);
}

void PoAntNamesImpl::countChanged(int, const INotificationEvent&)
{
    part()->notifyObservers(PoAntNames::nSBAntCountValueId);
}

void PoAntNamesImpl::itemsChanged(int, const INotificationEvent&)
{
    part()->notifyObservers(PoAntNames::vBCCAntNamesItemsId);
}

void PoAntNamesImpl::highEnabledChanged(int, const INotificationEvent&)
{
    part()->notifyObservers(PoAntNames::pBBitsHEnabledId);
}

void PoAntNamesImpl::entryChanged()
{
    // No entry: the fields show none and edit none (the bindings' flags keep
    // the cleared texts from reaching an entry).
    if (!entry())
    {
        // The guards last until the end of this block, so both texts are cleared while the flags
        // are raised.
        ConnectionGuard longGuard(longNameBinding_->busyFlag());
        ConnectionGuard shortGuard(shortNameBinding_->busyFlag());
        longName_->setText(QString());
        shortName_->setText(QString());
    }
}

void PoAntNamesImpl::maskCancelled(int byte, const INotificationEvent& event)
{
    // Cancel only closes the window; the entry's masks keep their values.
    closeMaskWindow(byte, event);
}

void PoAntNamesImpl::maskAndAccepted(int byte, const INotificationEvent&)
{
    NameObject* e = entry();
    FwBitSelector* window = maskWindow(byte);
    // A mask is written only when both an entry and that byte's window exist.
    if (!e || !window)
        return;
    if (byte == 1)
        e->setAndMask1(window->getBitSelectorAndMask());
    else
        e->setAndMask2(window->getBitSelectorAndMask());
}

void PoAntNamesImpl::maskOrAccepted(int byte, const INotificationEvent&)
{
    NameObject* e = entry();
    FwBitSelector* window = maskWindow(byte);
    if (!e || !window)
        return;
    if (byte == 1)
        e->setOrMask1(window->getBitSelectorOrMask());
    else
        e->setOrMask2(window->getBitSelectorOrMask());
}

void PoAntNamesImpl::closeMaskWindow(int byte, const INotificationEvent&)
{
    // Because newFwBitSelector set WA_DeleteOnClose, closing the window also deletes it.
    if (FwBitSelector* window = maskWindow(byte))
        window->close();
}
