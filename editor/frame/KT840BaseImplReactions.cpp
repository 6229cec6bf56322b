// The main frame's reactions: to its ready event, factories and menu
// commands, to the card model, and from its windows and dialogs back to the
// model. The building of the frame is in KT840BaseImpl.cpp.
#include <frame/KT840BaseImpl.hpp>

#include <frame/KT840Base.hpp>
#include <gui/IDesktopShell.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/Tools.hpp>
#include <parts/ConnectionGuard.hpp>
#include <windows/FwInfo.hpp>
#include <windows/FwWait.hpp>
#include <windows/WindowTools.hpp>

#include <QAction>
#include <QLayout>
#include <QWidget>

// ---- Frame reactions --------------------------------------------------------------

void KT840BaseImpl::layoutNotebook(const INotificationEvent&)
{
    // Forces the client's layout to recompute its children's geometry now; nothing happens before
    // client_ exists or while it has no layout.
    if (client_ && client_->layout())
        client_->layout()->activate();
}

void KT840BaseImpl::initModel(const INotificationEvent&)
{
    // The accessor returns a reference, so unlike model_ it cannot be null here.
    kT840TypeLogic().init();
}

namespace
{
// Factory announcements carry the new object as a T* in their data; when the event has no such
// data this yields null, and setTarget then gets null.
template <class T> T* announced(const INotificationEvent& e)
{
    T* const* p = e.eventDataAs<T*>();
    return p ? *p : nullptr;
}
} // namespace

void KT840BaseImpl::takeWaitWindow(const INotificationEvent& e)
{
    // From here on waitWindow() returns the announced window, and the reactions that need the wait
    // window use it.
    waitVariable().setTarget(announced<FwWait>(e));
}

void KT840BaseImpl::showWaitWindow(const INotificationEvent&)
{
    // Null until a wait window has been announced, so showing is skipped then.
    if (FwWait* w = waitWindow())
        w->show();
}

void KT840BaseImpl::takeInfoWindow(const INotificationEvent& e)
{
    infoVariable().setTarget(announced<FwInfo>(e));
}

void KT840BaseImpl::makeInfoWindow(const INotificationEvent&)
{
    // newFwInfo both makes and announces the window; the pointer it returns is not needed here.
    newFwInfo();
}

void KT840BaseImpl::centreFrame(const INotificationEvent&)
{
    // Centres the frame on the desktop rectangle that tools() reports.
    WindowTools::centerFrame(tools(), frame_, tools().desktop());
}

void KT840BaseImpl::takeSaveDialog(const INotificationEvent& e)
{
    saveVariable().setTarget(announced<IVBFileDialog>(e));
}

void KT840BaseImpl::showSaveDialog(const INotificationEvent&)
{
    if (IVBFileDialog* d = saveDialog())
    {
        // showModally blocks in a nested loop, so dialogsShowing_ stays above zero for that whole
        // time; while it does, replaced settings wait in retiredSettings_ rather than being freed
        // under the open dialog. A dialog opened from within another raises the count to 2.
        ++dialogsShowing_;
        d->showModally();
        --dialogsShowing_;
    }
}

void KT840BaseImpl::takeOpenDialog(const INotificationEvent& e)
{
    openVariable().setTarget(announced<IVBFileDialog>(e));
}

void KT840BaseImpl::showOpenDialog(const INotificationEvent&)
{
    if (IVBFileDialog* d = openDialog())
    {
        ++dialogsShowing_;
        d->showModally();
        --dialogsShowing_;
    }
}

bool KT840BaseImpl::isCommand(const INotificationEvent& event, unsigned long offset) const
{
    // Command events carry the absolute item id w_ + offset; for example, with w_ = 100 only data
    // 119 matches menuExit (19). Events without unsigned long data never match.
    const unsigned long* id = event.eventDataAs<unsigned long>();
    return id && *id == w_ + offset;
}

void KT840BaseImpl::onExit(const INotificationEvent& e)
{
    // Every command reaction sees every command and keeps only its own item's.
    if (isCommand(e, menuExit))
        frame_->close();
}

void KT840BaseImpl::onWriteCardWindow(const INotificationEvent& e)
{
    // Both this and onWriteCard react to the same item: one makes the wait window, the other
    // starts the transfer.
    if (isCommand(e, menuWriteCard))
        newFwWait();
}

void KT840BaseImpl::onWriteCard(const INotificationEvent& e)
{
    if (isCommand(e, menuWriteCard))
        kT840TypeLogic().writeCard();
}

void KT840BaseImpl::onReadCardWindow(const INotificationEvent& e)
{
    if (isCommand(e, menuReadCard))
        newFwWait();
}

void KT840BaseImpl::onReadCard(const INotificationEvent& e)
{
    if (isCommand(e, menuReadCard))
        kT840TypeLogic().readCard();
}

void KT840BaseImpl::onOpen(const INotificationEvent& e)
{
    if (isCommand(e, menuOpen))
        newFileOpenDialog();
}

void KT840BaseImpl::onNew(const INotificationEvent& e)
{
    // New resets the model the same way initModel does.
    if (isCommand(e, menuNew))
        kT840TypeLogic().init();
}

void KT840BaseImpl::onSaveAs(const INotificationEvent& e)
{
    if (isCommand(e, menuSaveAs))
        newFileSaveDialog();
}

void KT840BaseImpl::onEject(const INotificationEvent& e)
{
    if (isCommand(e, menuEjectCard))
        kT840TypeLogic().ejectCard();
}

void KT840BaseImpl::onHelp(const INotificationEvent& e)
{
    // The help document is handed to the desktop shell by file name.
    if (isCommand(e, menuHelp))
        IDesktopShell::openDocument("Kt840Crd.pdf");
}

// ---- Model reactions --------------------------------------------------------------

void KT840BaseImpl::closeWaitWindow(const INotificationEvent&)
{
    // Only a visible window is closed, so a later close from the model does nothing.
    if (FwWait* w = waitWindow(); w && w->isVisible())
        w->close();
}

void KT840BaseImpl::waitTextToWindow(const INotificationEvent&)
{
    // Checks model_ directly instead of calling kT840TypeLogic(), so this model reaction only
    // reads the model that model_ holds.
    if (FwWait* w = waitWindow(); w && model_)
        w->setSTWaitText(model_->waitText().c_str());
}

void KT840BaseImpl::progressTextToWindow(const INotificationEvent&)
{
    if (FwWait* w = waitWindow(); w && model_)
        w->setSTProgressText(model_->progressText().c_str());
}

void KT840BaseImpl::errorTextToWindow(const INotificationEvent&)
{
    if (FwInfo* w = infoWindow(); w && model_)
        w->setSTWaitText(model_->errorText().c_str());
}

void KT840BaseImpl::busyToItem(unsigned long offset)
{
    // Each transfer item is enabled exactly while the model reports no I/O busy; for example,
    // isIoBusy() true disables Read, Write and Eject alike.
    if (QAction* item = menuItem(offset))
        item->setEnabled(!kT840TypeLogic().isIoBusy());
}

void KT840BaseImpl::busyToReadItem(const INotificationEvent&)
{
    busyToItem(menuReadCard);
}
void KT840BaseImpl::busyToWriteItem(const INotificationEvent&)
{
    busyToItem(menuWriteCard);
}
void KT840BaseImpl::busyToEjectItem(const INotificationEvent&)
{
    busyToItem(menuEjectCard);
}

void KT840BaseImpl::placeInfoWindow(const INotificationEvent&)
{
    // Unlike the frame, the info window is centred on the frame's rectangle, not on the desktop.
    if (FwInfo* w = infoWindow())
        WindowTools::centerFrame(tools2(), w, WindowTools::rectangle(frame_));
}

void KT840BaseImpl::showInfoWindow(const INotificationEvent&)
{
    if (FwInfo* w = infoWindow())
    {
        // raise brings an info window that is already open back in front of the frame.
        w->show();
        w->raise();
    }
}

void KT840BaseImpl::readFileToDialog(const INotificationEvent&)
{
    if (IVBFileDialog* d = openDialog(); d && model_)
        d->setFileName(model_->readFile());
}

void KT840BaseImpl::writeFileToDialog(const INotificationEvent&)
{
    if (IVBFileDialog* d = saveDialog(); d && model_)
        d->setFileName(model_->writeFile());
}

// ---- Windows to the model ---------------------------------------------------------

void KT840BaseImpl::waitTextToModel(const INotificationEvent&)
{
    // Without a wait window there is nothing to copy, and the model keeps its text.
    if (FwWait* w = waitWindow())
        kT840TypeLogic().setWaitText(w->getSTWaitText());
}

void KT840BaseImpl::progressTextToModel(const INotificationEvent&)
{
    if (FwWait* w = waitWindow())
        kT840TypeLogic().setProgressText(w->getSTProgressText());
}

void KT840BaseImpl::errorTextToModel(const INotificationEvent&)
{
    if (FwInfo* w = infoWindow())
        kT840TypeLogic().setErrorText(w->getSTWaitText());
}

// A new window shows the model's texts.
void KT840BaseImpl::waitWindowInitialize(const INotificationEvent&)
{
    {
        // A guard is false while its flag is already held, so the push to the window is skipped
        // during a transfer in the other direction. The first guard's scope ends before the second
        // is taken.
        ConnectionGuard guard(waitTextBusy_);
        if (guard)
            waitTextToWindow(INotificationEvent(nullptr, KT840TypeLogic::waitTextId));
    }
    ConnectionGuard guard(progressTextBusy_);
    if (guard)
        progressTextToWindow(INotificationEvent(nullptr, KT840TypeLogic::progressTextId));
}

void KT840BaseImpl::infoWindowInitialize(const INotificationEvent&)
{
    // The synthetic event has no source, only the model's id, since the reaction ignores its
    // event.
    ConnectionGuard guard(errorTextBusy_);
    if (guard)
        errorTextToWindow(INotificationEvent(nullptr, KT840TypeLogic::errorTextId));
}

void KT840BaseImpl::openDialogToModel(const INotificationEvent&)
{
    // Reads the name from the open dialog after the user has chosen it.
    if (IVBFileDialog* d = openDialog())
        kT840TypeLogic().setReadFile(d->fileName());
}

void KT840BaseImpl::saveDialogToModel(const INotificationEvent&)
{
    if (IVBFileDialog* d = saveDialog())
        kT840TypeLogic().setWriteFile(d->fileName());
}

// A new dialog starts with the name the model holds, or "./*.crd" when it has none.
void KT840BaseImpl::openDialogInitialize(const INotificationEvent&)
{
    // An empty name in the model is not pushed, so the dialog keeps the name it starts with.
    if (IVBFileDialog* d = openDialog(); d && model_ && !model_->readFile().empty())
        d->setFileName(model_->readFile());
}

void KT840BaseImpl::saveDialogInitialize(const INotificationEvent&)
{
    if (IVBFileDialog* d = saveDialog(); d && model_ && !model_->writeFile().empty())
        d->setFileName(model_->writeFile());
}
