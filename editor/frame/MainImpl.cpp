/*
 * Wires the application part's ready signal to a member connection, and creates the main frame
 * lazily on the first call of kT840Base, which ready then shows. attachPart must come first: it
 * sets the part id and attaches the connection once.
 */
#include <frame/MainImpl.hpp>

#include <frame/KT840Base.hpp>
#include <frame/Main.hpp>
#include <gui/IApplication.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

MainImpl::MainImpl() = default;

MainImpl::~MainImpl()
{
    // The connection is detached before the frame that ready would show is deleted.
    if (readyConn_)
        readyConn_->detach();
    delete frame_;
    frame_ = nullptr;
    readyConn_.reset();
}

void MainImpl::attachPart(Main& main)
{
    partId_ = 15000;
    buildSubparts(main);
}

void MainImpl::buildSubparts(Main& main)
{
    // A second call leaves the first attachment in place.
    if (main_)
        return;
    main_ = &main;
    main.enableNotification();
    readyConn_ = std::make_unique<MainConn>(*this, &MainImpl::ready);
    readyConn_->attach(main, IVBMiscellaneousIds::readyId);
}

KT840Base& MainImpl::kT840Base()
{
    if (!frame_)
        createKT840Base();
    return *frame_;
}

void MainImpl::createKT840Base()
{
    if (frame_)
        return;
    IVBCreationBracket bracket;
    // The frame's id is the part id plus one: 15001 after attachPart.
    frame_ = new KT840Base(partId_ + 1, nullptr, nullptr, QRect(63, 109, 830, 520),
                           KT840Base::defaultStyle(), "KT840 Card Editor (1.07)");
    // Closing the main frame ends the message loop.
    QObject::connect(frame_, &IFrameWindow::closed, [] { IApplication::quit(0); });
    frame_->initializePart();
}

void MainImpl::ready(const INotificationEvent&)
{
    kT840Base().show();
}
