#include <pages/PoAntNamesImpl.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/IEntryLimit.hpp>
#include <gui/INumericSpinButton.hpp>
#include <gui/Latin1.hpp>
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
constexpr int longNameLimit = 16;
constexpr int shortNameLimit = 6;
// Two digits: counts 10 to 12 can be typed.
constexpr unsigned long countLimit = 2;
constexpr IRange countRange{1, 12};
} // namespace

PoAntNamesImpl::PoAntNamesImpl() = default;

PoAntNamesImpl::~PoAntNamesImpl()
{
    connections_.detachAll();
    mask_[1].reset();
    mask_[0].reset();
    entry_.reset();
    for (QWidget* w :
         std::initializer_list<QWidget*>{high_, container_, update_, low_, shortName_, longName_,
                                         count_, maskLabel_, longLabel_, shortLabel_, countLabel_})
        delete w;
}

void PoAntNamesImpl::attachPart(PoAntNames& part)
{
    if (part_)
        return;
    part_ = &part;
    w_ = part.id();
    enableNotification();
    buildSubparts();
}

void PoAntNamesImpl::buildSubparts()
{
    IVBCreationBracket bracket;
    auto label = [this](unsigned long k, const char* name, const QRect& rect, const char* text)
    {
        auto* l = PageControls::create<QLabel>(part_, w_ + k, name, rect);
        l->setText(PageControls::text(text));
        return l;
    };
    auto button = [this](unsigned long k, const char* name, const QRect& rect, const char* text)
    {
        auto* b = PageControls::create<QPushButton>(part_, w_ + k, name, rect);
        b->setText(PageControls::text(text));
        IControlNotifier::of(b).enableNotification();
        return b;
    };
    auto field = [this](unsigned long k, const char* name, const QRect& rect, int limit)
    {
        auto* f = PageControls::create<QLineEdit>(part_, w_ + k, name, rect);
        IEntryLimit::install(f, limit);
        IControlNotifier::of(f).enableNotification();
        return f;
    };

    countLabel_ = label(1, "STAntCount", QRect(10, 14, 69, 16), "Ant. Count:");
    shortLabel_ = label(2, "STShort", QRect(41, 63, 38, 16), "Short:");
    longLabel_ = label(3, "STLong", QRect(43, 38, 36, 16), "Long:");
    maskLabel_ = label(4, "STMask", QRect(41, 89, 38, 16), "Mask:");
    for (QLabel* l : {shortLabel_, longLabel_, maskLabel_})
        PageControls::makeLabel(l);

    count_ = PageControls::create<INumericSpinButton>(part_, w_ + 5, "NSBAntCount",
                                                      QRect(85, 10, 45, 25));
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

    container_ = PageControls::create<PoAntNamesContainer>(part_, w_ + 10, "VBCCAntNames",
                                                           QRect(205, 10, 525, 161));
    QFont fixed(QStringLiteral("Fixedsys"));
    fixed.setPointSize(9);
    fixed.setWeight(QFont::Normal);
    fixed.setStyleHint(QFont::TypeWriter);
    container_->setFont(fixed);
    container_->setTitle(QStringLiteral("Antena Names"));
    container_->enableNotification();

    high_ = button(11, "PBBitsH", QRect(85, 85, 110, 25), "High byte...");

    // 1, 2
    connections_.connect(*this, newFwBitSelector1_FactoryCreatedId, &PoAntNamesImpl::windowCreated,
                         1);
    connections_.connect(*this, newFwBitSelector2_FactoryCreatedId, &PoAntNamesImpl::windowCreated,
                         2);
    // 3, 4, 5
    selectionConn_ = &connections_.connect(*container_, PoAntNamesContainer::selectionId,
                                           &PoAntNamesImpl::selectionToEntry, 0, selectionBusy_);
    longNameConn_ = &connections_.connect(IControlNotifier::of(longName_), IControlNotifier::textId,
                                          &PoAntNamesImpl::longNameToEntry, 0, longNameBusy_);
    shortNameConn_ =
        &connections_.connect(IControlNotifier::of(shortName_), IControlNotifier::textId,
                              &PoAntNamesImpl::shortNameToEntry, 0, shortNameBusy_);
    // 6 to 9
    connections_.connect(IControlNotifier::of(low_), IControlNotifier::clickedId,
                         &PoAntNamesImpl::openMaskWindow, 1);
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
    connections_.connect(IControlNotifier::of(high_), IControlNotifier::enabledId,
                         &PoAntNamesImpl::highEnabledChanged);
}

PoAntNamesImpl::EntryVariable& PoAntNamesImpl::entryVariable()
{
    if (!entry_)
        createNameObject();
    return *entry_;
}

NameObject* PoAntNamesImpl::entry() const
{
    return entry_ ? entry_->target() : nullptr;
}

void PoAntNamesImpl::createNameObject()
{
    IVBCreationBracket bracket([this] { connectNameObject(); });
    entry_ = std::make_unique<EntryVariable>();
    entry_->enableNotification();
    EntryVariable& v = *entry_;
    connections_.connect(v, NameObject::longNameId, &PoAntNamesImpl::entryLongNameToField, 0,
                         longNameBusy_);
    connections_.connect(v, IVBVariableClassBase::initializeId, &PoAntNamesImpl::longNameInitialize,
                         0, longNameBusy_);
    connections_.connect(v, NameObject::shortNameId, &PoAntNamesImpl::entryShortNameToField, 0,
                         shortNameBusy_);
    connections_.connect(v, IVBVariableClassBase::initializeId,
                         &PoAntNamesImpl::shortNameInitialize, 0, shortNameBusy_);
    connections_.connect(v, IVBVariableClassBase::targetId, &PoAntNamesImpl::entryChanged);
}

void PoAntNamesImpl::connectNameObject()
{
    selectionConn_->fire();
    longNameConn_->fire();
    shortNameConn_->fire();
}

PoAntNamesImpl::MaskVariable& PoAntNamesImpl::maskVariable(int byte)
{
    if (!mask_[byte - 1])
        createFwBitSelector(byte);
    return *mask_[byte - 1];
}

FwBitSelector* PoAntNamesImpl::maskWindow(int byte) const
{
    return mask_[byte - 1] ? mask_[byte - 1]->target() : nullptr;
}

void PoAntNamesImpl::createFwBitSelector(int byte)
{
    IVBCreationBracket bracket;
    mask_[byte - 1] = std::make_unique<MaskVariable>();
    MaskVariable& v = *mask_[byte - 1];
    connections_.connect(v, FwBitSelector::pBCancelButtonClickEventId,
                         &PoAntNamesImpl::maskCancelled, byte);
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
    if (FwBitSelector* previous = maskWindow(byte))
        previous->close();
    const bool low = byte == 1;
    auto* window =
        new FwBitSelector(w_ + (low ? 12 : 13), nullptr, part_, FwBitSelector::defaultFramingSpec(),
                          FwBitSelector::defaultStyle(), (low ? e->title1() : e->title2()).c_str());
    // A closed mask window goes at once.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->enableNotification();
    window->setBitSelectorAndMask(low ? e->andMask1() : e->andMask2());
    window->setBitSelectorOrMask(low ? e->orMask1() : e->orMask2());
    window->initializePart();
    notifyObservers(low ? newFwBitSelector1_FactoryCreatedId : newFwBitSelector2_FactoryCreatedId,
                    window);
}

void PoAntNamesImpl::setItems(AntListPtr list)
{
    if (list == container_->items())
        return;
    const int row = container_->selectedRow();
    container_->setItems(std::move(list));
    if (row >= 0 && row < container_->rowCount())
        container_->selectRow(row);
    else
        selectionConn_->fire();
}

void PoAntNamesImpl::windowCreated(int byte, const INotificationEvent& event)
{
    if (auto* window = event.eventDataAs<FwBitSelector*>())
        maskVariable(byte).setTarget(*window);
}

void PoAntNamesImpl::selectionToEntry(int, const INotificationEvent&)
{
    entryVariable().setTarget(container_->selectedElement());
}

void PoAntNamesImpl::longNameToEntry(int, const INotificationEvent&)
{
    if (NameObject* e = entry())
        e->setLongName(Latin1::fromQt(longName_->text()));
}

void PoAntNamesImpl::shortNameToEntry(int, const INotificationEvent&)
{
    if (NameObject* e = entry())
        e->setShortName(Latin1::fromQt(shortName_->text()));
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
    part_->notifyObservers(PoAntNames::pBUpdateButtonClickEventId);
}

void PoAntNamesImpl::countChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(PoAntNames::nSBAntCountValueId);
}

void PoAntNamesImpl::itemsChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(PoAntNames::vBCCAntNamesItemsId);
}

void PoAntNamesImpl::highEnabledChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(PoAntNames::pBBitsHEnabledId);
}

void PoAntNamesImpl::entryLongNameToField(int, const INotificationEvent&)
{
    if (NameObject* e = entry())
        longName_->setText(Latin1::toQt(e->longName()));
}

void PoAntNamesImpl::entryShortNameToField(int, const INotificationEvent&)
{
    if (NameObject* e = entry())
        shortName_->setText(Latin1::toQt(e->shortName()));
}

void PoAntNamesImpl::longNameInitialize(int, const INotificationEvent& event)
{
    if (IVBVariableClassBase::directionOf(event) == IVBVariableClassBase::Direction::toControls)
        entryLongNameToField(0, event);
    else
        longNameToEntry(0, event);
}

void PoAntNamesImpl::shortNameInitialize(int, const INotificationEvent& event)
{
    if (IVBVariableClassBase::directionOf(event) == IVBVariableClassBase::Direction::toControls)
        entryShortNameToField(0, event);
    else
        shortNameToEntry(0, event);
}

void PoAntNamesImpl::entryChanged(int, const INotificationEvent&)
{
    // No entry: the fields show none and edit none.
    if (!entry())
    {
        ConnectionGuard longGuard(longNameBusy_);
        ConnectionGuard shortGuard(shortNameBusy_);
        longName_->setText(QString());
        shortName_->setText(QString());
    }
    part_->notifyObservers(PoAntNames::nameObjectId);
}

void PoAntNamesImpl::maskCancelled(int byte, const INotificationEvent& event)
{
    closeMaskWindow(byte, event);
}

void PoAntNamesImpl::maskAndAccepted(int byte, const INotificationEvent&)
{
    NameObject* e = entry();
    FwBitSelector* window = maskWindow(byte);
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
    if (FwBitSelector* window = maskWindow(byte))
        window->close();
}
