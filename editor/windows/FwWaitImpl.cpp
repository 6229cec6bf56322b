/*
 * Builds the wait window's client canvas and its two labels, styles the frame and connects three
 * notifications. The part's ready event centres the window. A text change on either label is
 * signalled again from the part under its own wait-text or progress-text id, so observers of
 * FwWait need not watch the labels.
 */
#include <windows/FwWaitImpl.hpp>

#include <gui/ICanvas.hpp>
#include <gui/IColor.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/ILooks.hpp>
#include <gui/IWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwWait.hpp>
#include <windows/WindowControls.hpp>

#include <QLabel>
#include <QWidget>

FwWaitImpl::FwWaitImpl() = default;

FwWaitImpl::~FwWaitImpl()
{
    // Detaching here keeps a connection from running a member of a destroyed helper.
    connections_.detachAll();
}

void FwWaitImpl::attachPart(FwWait& part)
{
    v_ = part.id();
    buildSubparts(part);
}

void FwWaitImpl::buildSubparts(FwWait& part)
{
    // A second attach leaves the first build in place, so the controls and connections are made
    // only once.
    if (part_)
        return;
    IVBCreationBracket bracket;
    part_ = &part;
    // A canvas: its texts fit themselves at any font resolution.
    client_ = new ICanvas(IWindow::clientId, &part, &part, QRect());
    IWindow::identify(client_, "client", IWindow::clientId);
    // The ids follow the part's own: with defaultId 15000 the wait text is 15001 and the progress
    // text 15002.
    waitText_ = WindowControls::staticText(client_, "STWaitText", v_ + 1, QRect(17, 18, 340, 30),
                                           "-", IColor::darkBlue(), IColor::paleCyan());
    progressText_ = WindowControls::staticText(client_, "STProgressText", v_ + 2,
                                               QRect(17, 48, 340, 28), "", IColor::darkBlue());
    // Opaque in the window's colour: a new text repaints the line alone.
    progressText_->setAutoFillBackground(true);

    // Notifiers signal nothing until enabled, so without this the readyId from initializePart
    // would never reach centre.
    part.enableNotification();
    part.setAttribute(Qt::WA_ShowWithoutActivating); // the keys stay with the main frame
    part.setClient(client_);
    part.setBackgroundColor(IColor::paleGray());
    part.setFont(ILooks::arial(10, QFont::Bold));

    connections_.connect(part, IVBMiscellaneousIds::readyId, &FwWaitImpl::centre);
    // This works because staticText enabled the label's notifier, and setText on a label signals
    // textId only when the text really changes.
    connections_.connect(IControlNotifier::of(progressText_), IControlNotifier::textId,
                         &FwWaitImpl::progressTextChanged);
    connections_.connect(IControlNotifier::of(waitText_), IControlNotifier::textId,
                         &FwWaitImpl::waitTextChanged);
}

void FwWaitImpl::centre(const INotificationEvent&)
{
    tools_.centre(*part_);
}

void FwWaitImpl::progressTextChanged(const INotificationEvent&)
{
    part_->notifyObservers(FwWait::sTProgressTextId);
}

void FwWaitImpl::waitTextChanged(const INotificationEvent&)
{
    part_->notifyObservers(FwWait::sTWaitTextId);
}
