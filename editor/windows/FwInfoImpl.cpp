#include <windows/FwInfoImpl.hpp>

#include <gui/IColor.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/IWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FrameControls.hpp>
#include <windows/FwInfo.hpp>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

FwInfoImpl::FwInfoImpl() = default;

FwInfoImpl::~FwInfoImpl()
{
    readyConn_.reset();
    hideConn_.reset();
    okConn_.reset();
    textConn_.reset();
}

void FwInfoImpl::attachPart(FwInfo& part)
{
    v_ = part.id();
    buildSubparts(part);
}

void FwInfoImpl::buildSubparts(FwInfo& part)
{
    if (part_)
        return;
    IVBCreationBracket bracket;
    part_ = &part;
    client_ = new QWidget(&part);
    IWindow::identify(client_, "client", IWindow::clientId);
    messageText_ = FrameControls::staticText(client_, "STWaitText", v_ + 1, QRect(17, 17, 340, 30),
                                             "-", IColor::darkRed(), IColor::white());
    okButton_ = new QPushButton(QStringLiteral("OK"), client_);
    IWindow::identify(okButton_, "PBOKButton", v_ + 2);
    okButton_->setGeometry(167, 56, 39, 25);
    // The frame's font without its bold, which only the message text shows.
    okButton_->setFont(FrameControls::arial(10, QFont::Normal));
    FrameControls::setBackground(okButton_, IColor::paleGray());
    IControlNotifier::of(okButton_).enableNotification();

    part.enableNotification();
    part.setClient(client_);
    part.setFont(FrameControls::arial(10));

    readyConn_ = std::make_unique<FwInfoConn>(*this, &FwInfoImpl::centre);
    readyConn_->attach(part, IVBMiscellaneousIds::readyId);
    hideConn_ = std::make_unique<FwInfoConn>(*this, &FwInfoImpl::hide);
    hideConn_->attach(IControlNotifier::of(okButton_), IControlNotifier::clickedId);
    okConn_ = std::make_unique<FwInfoConn>(*this, &FwInfoImpl::okClicked);
    okConn_->attach(IControlNotifier::of(okButton_), IControlNotifier::clickedId);
    textConn_ = std::make_unique<FwInfoConn>(*this, &FwInfoImpl::messageTextChanged);
    textConn_->attach(IControlNotifier::of(messageText_), IControlNotifier::textId);
}

void FwInfoImpl::centre(const INotificationEvent&)
{
    tools_.centre(*part_);
}

void FwInfoImpl::hide(const INotificationEvent&)
{
    part_->hide();
}

void FwInfoImpl::okClicked(const INotificationEvent&)
{
    part_->notifyObservers(FwInfo::pBOKButtonClickEventId);
}

void FwInfoImpl::messageTextChanged(const INotificationEvent&)
{
    part_->notifyObservers(FwInfo::sTWaitTextId);
}
