/*
 * Builds the mask editor's client canvas, a cell grid of sixteen numbered check boxes with their
 * labels, the two mask texts and the Ok and Cancel buttons, and owns the BitSelector model and the
 * connections between them. Box changes reach the model through useBoxToModel and
 * setClrBoxToModel. Model flags and mask texts come back through useToBox, bitToBox and the text
 * handlers. The model's mask changes are re-signalled as the window's own events.
 */
#include <windows/FwBitSelectorImpl.hpp>

#include <gui/ICanvas.hpp>
#include <gui/IColor.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/ILooks.hpp>
#include <gui/IMultiCellCanvas.hpp>
#include <gui/IWindow.hpp>
#include <gui/Latin1.hpp>
#include <model/BitSelector.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwBitSelector.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace
{

constexpr Qt::Alignment labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment textAlignment = Qt::AlignLeft | Qt::AlignVCenter;

QColor darkGreen()
{
    return QColor(0, 128, 0);
}

} // namespace

FwBitSelectorImpl::FwBitSelectorImpl() = default;

FwBitSelectorImpl::~FwBitSelectorImpl()
{
    // Connections are detached first, so no action runs against a control or a model that is being
    // destroyed below.
    connections_.detachAll();
    bitSelector_.reset();
    // Reverse creation order deletes children before the canvases that hold them. A QPointer
    // already cleared by a parent's deletion yields null, and deleting null does nothing.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        delete it->data();
}

void FwBitSelectorImpl::attachPart(FwBitSelector& part)
{
    // Only the first call builds; later calls keep the first window and its identifier.
    if (part_)
        return;
    part_ = &part;
    w_ = part.id();
    buildSubparts();
}

BitSelector& FwBitSelectorImpl::bitSelector()
{
    // The model is created on first access, and createBitSelector also connects it to the boxes
    // and texts.
    if (!bitSelector_)
        createBitSelector();
    return *bitSelector_;
}

Tools& FwBitSelectorImpl::tools()
{
    return centring_.tools();
}

void FwBitSelectorImpl::buildSubparts()
{
    // connectSubparts is handed to the bracket; it loads the mask texts and each Set/Clr box's
    // enabled state from the finished controls.
    IVBCreationBracket bracket([this] { connectSubparts(); });

    // Each control gets its parent and the identifier W+k, and is recorded in controls_ so the
    // destructor can delete it.
    auto make = [this]<class T>(T* control, QWidget* parent, unsigned long k, const char* name)
    {
        control->setParent(parent);
        IWindow::identify(control, QString::fromLatin1(name), w_ + k);
        controls_.emplace_back(control);
        return control;
    };

    client_ = new ICanvas(IWindow::clientId, part_, part_, QRect());
    IWindow::identify(client_, QStringLiteral("Client"), IWindow::clientId);
    controls_.emplace_back(client_.data());

    grid_ = new IMultiCellCanvas(w_ + 1, client_, client_, QRect(14, 13, 379, 80));
    grid_->setObjectName(QStringLiteral("CVBits"));
    controls_.emplace_back(grid_);
    // addToCell takes the column before the row, so place swaps its arguments.
    auto place = [this](QWidget* w, int row, int column) { grid_->addToCell(w, column, row); };
    auto label = [&](QWidget* parent, unsigned long k, const char* name, const char* text,
                     Qt::Alignment alignment)
    {
        auto* l = make(new QLabel(QString::fromLatin1(text)), parent, k, name);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(alignment);
        return l;
    };
    auto box = [&](unsigned long k, const char* name, int bit)
    {
        auto* b = make(new QCheckBox(QString::number(bit)), grid_, k, name);
        IControlNotifier::of(b).enableNotification();
        return b;
    };

    static const char* const useNames[8] = {"CBUse0", "CBUse1", "CBUse2", "CBUse3",
                                            "CBUse4", "CBUse5", "CBUse6", "CBUse7"};
    static const char* const setClrNames[8] = {"CBSetClr0", "CBSetClr1", "CBSetClr2", "CBSetClr3",
                                               "CBSetClr4", "CBSetClr5", "CBSetClr6", "CBSetClr7"};
    // Bits run from 7 down to 0 so that bit 7 sits leftmost: bit 7 gets k=2 and column 3, and bit
    // 0 gets k=9 and column 10.
    for (int bit = 7; bit >= 0; --bit)
    {
        auto* b = box(static_cast<unsigned long>(2 + 7 - bit), useNames[bit], bit);
        use_[static_cast<std::size_t>(bit)] = b;
        place(b, 3, 3 + 7 - bit);
    }
    place(label(grid_, 10, "STUse", "Use", labelAlignment), 3, 1);
    // The Set/Clr row is created around its label so that identifiers follow creation order: bit 7
    // is k=11, the label is k=12, and bits 6 to 0 take k=13 to 19.
    setClr_[7] = box(11, setClrNames[7], 7);
    place(setClr_[7], 5, 3);
    place(label(grid_, 12, "STSetClr", "Set/Clr", labelAlignment), 5, 1);
    for (int bit = 6; bit >= 0; --bit)
    {
        auto* b = box(static_cast<unsigned long>(13 + 6 - bit), setClrNames[bit], bit);
        setClr_[static_cast<std::size_t>(bit)] = b;
        place(b, 5, 3 + 7 - bit);
    }
    place(label(grid_, 20, "STThisBits1", "this bit(s)", textAlignment), 3, 11);
    place(label(grid_, 21, "STThisBits2", "this bit(s)", textAlignment), 5, 11);
    grid_->setColumnWidth(11, IMultiCellCanvas::defaultCellWidth);
    grid_->setRowHeight(5, IMultiCellCanvas::defaultCellHeight);
    if (QLayout* cells = grid_->layout())
        cells->activate();

    label(client_, 22, "STAndMask", "And mask:", labelAlignment)->setGeometry(190, 104, 66, 16);
    label(client_, 23, "STOrMask", "Or mask:", labelAlignment)->setGeometry(305, 104, 56, 16);
    // Both texts show "0x00" until connectSubparts replaces them with the model's mask texts.
    andMaskText_ = label(client_, 24, "STAndMaskText", "0x00", textAlignment);
    andMaskText_->setGeometry(260, 104, 35, 17);
    orMaskText_ = label(client_, 25, "STOrMaskText", "0x00", textAlignment);
    orMaskText_->setGeometry(365, 104, 35, 17);
    for (QLabel* text : {andMaskText_, orMaskText_})
        ILooks::setTextColour(text, darkGreen());
    ok_ = make(new QPushButton(QStringLiteral("Ok")), client_, 26, "PBOkButton");
    ok_->setGeometry(15, 100, 80, 25);
    cancel_ = make(new QPushButton(QStringLiteral("Cancel")), client_, 27, "PBCancelButton");
    cancel_->setGeometry(100, 100, 80, 25);
    IControlNotifier::of(ok_).enableNotification();
    IControlNotifier::of(cancel_).enableNotification();

    part_->enableNotification();
    part_->setClient(client_);
    part_->setBackgroundColor(IColor::paleGray());
    part_->setFont(ILooks::arial(10, QFont::Normal));
    // Widening comes after the window's font is set, because that font decides how much width the
    // boxes and texts need.
    widenForGrid();

    // 1, 2: ready
    connections_.connect(*part_, IVBMiscellaneousIds::readyId, &FwBitSelectorImpl::centre);
    connections_.connect(*part_, IVBMiscellaneousIds::readyId, &FwBitSelectorImpl::masksToBoxes);
    // 3, 4: boxes to the model
    for (int bit = 0; bit < 8; ++bit)
        useToModel_.push_back(&connections_.connect(
            IControlNotifier::of(useBox(bit)), IControlNotifier::selectedId,
            &FwBitSelectorImpl::useBoxToModel, bit, useBusy_[static_cast<std::size_t>(bit)]));
    // As with the Use boxes above, each Set/Clr box's connection shares its bit's busy flag with
    // the bitToBox connection made in createBitSelector. It is also kept in setClrToModel_ so that
    // connectBitSelector can fire it.
    for (int bit = 0; bit < 8; ++bit)
        setClrToModel_.push_back(&connections_.connect(
            IControlNotifier::of(setClrBox(bit)), IControlNotifier::selectedId,
            &FwBitSelectorImpl::setClrBoxToModel, bit, bitBusy_[static_cast<std::size_t>(bit)]));
    // 5: a Use box selects whether its Set/Clr box can be changed
    for (int bit = 7; bit >= 0; --bit)
    {
        // For one bit, the Use-to-enabled connection and the reverse enabled-to-Use connection
        // share one busy flag: checking a Use box enables its Set/Clr box, and enabling a Set/Clr
        // box checks its Use box.
        const IVBBusyFlag& busy = enabledBusy_[static_cast<std::size_t>(bit)];
        useToEnabled_.push_back(
            &connections_.connect(IControlNotifier::of(useBox(bit)), IControlNotifier::selectedId,
                                  &FwBitSelectorImpl::useBoxToSetClrEnabled, bit, busy));
        connections_.connect(IControlNotifier::of(setClrBox(bit)), IControlNotifier::enabledId,
                             &FwBitSelectorImpl::setClrEnabledToUseBox, bit, busy);
    }
    // 6, 7: the buttons
    connections_.connect(IControlNotifier::of(cancel_), IControlNotifier::clickedId,
                         &FwBitSelectorImpl::cancelPressed);
    connections_.connect(IControlNotifier::of(ok_), IControlNotifier::clickedId,
                         &FwBitSelectorImpl::okPressed);

    // The model is created only now, once useToModel_ and setClrToModel_ are full, because
    // connectBitSelector fires those lists and would find them empty any earlier.
    bitSelector();
}

void FwBitSelectorImpl::widenForGrid()
{
    // At a font resolution whose boxes and texts the design's grid cannot
    // hold, the grid and the window widen by what the grid lacks.
    QLayout* cells = grid_->layout();
    if (!cells)
        return;
    cells->activate();
    // Example: cells that need 400 pixels in the designed 379 give more = 21, which widens the
    // grid to 400 and a 414-pixel window to 435.
    const int more = cells->minimumSize().width() - grid_->width();
    if (more <= 0)
        return;
    grid_->resize(grid_->width() + more, grid_->height());
    // Equal minimum and maximum widths mark a fixed width, which only setFixedWidth can change.
    if (part_->minimumWidth() == part_->maximumWidth())
        part_->setFixedWidth(part_->width() + more);
    else
        part_->resize(part_->width() + more, part_->height());
}

void FwBitSelectorImpl::connectSubparts()
{
    // The text handlers are run directly with an event that has no source, because they read the
    // model rather than the event.
    andMaskTextToLabel(0, INotificationEvent(nullptr, BitSelector::andMaskTextId));
    orMaskTextToLabel(0, INotificationEvent(nullptr, BitSelector::orMaskTextId));
    // Firing each Use box's connection sets its Set/Clr box's enabled state from whether the Use
    // box is checked.
    for (FwBitSelectorConn* c : useToEnabled_)
        c->fire();
}

void FwBitSelectorImpl::createBitSelector()
{
    // connectBitSelector is handed to this bracket; it fires the box-to-model connections so the
    // model takes the boxes' current checks.
    IVBCreationBracket bracket([this] { connectBitSelector(); });
    bitSelector_ = std::make_unique<BitSelector>();
    bitSelector_->enableNotification();
    bitSelector_->initializePart();
    BitSelector& model = *bitSelector_;
    // 8, 9: the model's flags to the boxes
    for (int bit = 0; bit < 8; ++bit)
        connections_.connect(model, BitSelector::useIds[static_cast<std::size_t>(bit)],
                             &FwBitSelectorImpl::useToBox, bit,
                             useBusy_[static_cast<std::size_t>(bit)]);
    for (int bit = 0; bit < 8; ++bit)
        connections_.connect(model, BitSelector::bitIds[static_cast<std::size_t>(bit)],
                             &FwBitSelectorImpl::bitToBox, bit,
                             bitBusy_[static_cast<std::size_t>(bit)]);
    // 10: the mask texts
    connections_.connect(model, BitSelector::andMaskTextId, &FwBitSelectorImpl::andMaskTextToLabel,
                         0, andTextBusy_);
    connections_.connect(model, BitSelector::orMaskTextId, &FwBitSelectorImpl::orMaskTextToLabel, 0,
                         orTextBusy_);
    // 11: the window's own mask events
    connections_.connect(model, BitSelector::andMaskId, &FwBitSelectorImpl::andMaskChanged);
    connections_.connect(model, BitSelector::orMaskId, &FwBitSelectorImpl::orMaskChanged);
}

void FwBitSelectorImpl::connectBitSelector()
{
    for (FwBitSelectorConn* c : useToModel_)
        c->fire();
    for (FwBitSelectorConn* c : setClrToModel_)
        c->fire();
}

void FwBitSelectorImpl::centre(int, const INotificationEvent&)
{
    centring_.centre(*part_);
}

void FwBitSelectorImpl::masksToBoxes(int, const INotificationEvent&)
{
    bitSelector().val2Bits();
}

void FwBitSelectorImpl::useBoxToModel(int bit, const INotificationEvent&)
{
    // A box change that comes before the model exists is dropped; connectBitSelector pushes the
    // box's state once the model is made.
    if (bitSelector_)
        bitSelector_->enableUse(bit, useBox(bit)->isChecked() ? 1 : 0);
}

void FwBitSelectorImpl::setClrBoxToModel(int bit, const INotificationEvent&)
{
    if (bitSelector_)
        bitSelector_->enableBit(bit, setClrBox(bit)->isChecked() ? 1 : 0);
}

void FwBitSelectorImpl::useBoxToSetClrEnabled(int bit, const INotificationEvent&)
{
    // Unchecking a Use box disables its Set/Clr box, so that bit's Set/Clr state can no longer be
    // changed.
    IControlNotifier::of(setClrBox(bit)).setEnabled(useBox(bit)->isChecked());
}

void FwBitSelectorImpl::setClrEnabledToUseBox(int bit, const INotificationEvent&)
{
    // A Set/Clr box that becomes enabled checks its Use box, and one that becomes disabled
    // unchecks it.
    useBox(bit)->setChecked(IControlNotifier::of(setClrBox(bit)).isEnabled());
}

void FwBitSelectorImpl::cancelPressed(int, const INotificationEvent&)
{
    part_->notifyObservers(FwBitSelector::pBCancelButtonClickEventId);
}

void FwBitSelectorImpl::okPressed(int, const INotificationEvent&)
{
    part_->notifyObservers(FwBitSelector::pBOkButtonClickEventId);
}

void FwBitSelectorImpl::useToBox(int bit, const INotificationEvent&)
{
    // isUse and isBit return ints, and any non-zero value checks the box.
    useBox(bit)->setChecked(bitSelector().isUse(bit) != 0);
}

void FwBitSelectorImpl::bitToBox(int bit, const INotificationEvent&)
{
    setClrBox(bit)->setChecked(bitSelector().isBit(bit) != 0);
}

void FwBitSelectorImpl::andMaskTextToLabel(int, const INotificationEvent&)
{
    andMaskText_->setText(Latin1::toQt(bitSelector().andMaskText()));
}

void FwBitSelectorImpl::orMaskTextToLabel(int, const INotificationEvent&)
{
    orMaskText_->setText(Latin1::toQt(bitSelector().orMaskText()));
}

void FwBitSelectorImpl::andMaskChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(FwBitSelector::bitSelectorAndMaskId);
}

void FwBitSelectorImpl::orMaskChanged(int, const INotificationEvent&)
{
    part_->notifyObservers(FwBitSelector::bitSelectorOrMaskId);
}
