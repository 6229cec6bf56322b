#include <windows/FwInfoImpl.hpp>

#include <gui/IColor.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/ILooks.hpp>
#include <gui/IWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwInfo.hpp>
#include <windows/WindowControls.hpp>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

FwInfoImpl::FwInfoImpl() = default;

FwInfoImpl::~FwInfoImpl()
{
    connections_.detachAll();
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
    messageText_ = WindowControls::staticText(client_, "STWaitText", v_ + 1, QRect(17, 17, 340, 30),
                                              "-", IColor::darkRed(), IColor::white());
    okButton_ = new QPushButton(QStringLiteral("OK"), client_);
    IWindow::identify(okButton_, "PBOKButton", v_ + 2);
    okButton_->setGeometry(167, 56, 39, 25);
    // The frame's font without its bold, which only the message text shows.
    okButton_->setFont(ILooks::arial(10, QFont::Normal));
    ILooks::setBackground(okButton_, IColor::paleGray(), ILooks::Fill::windowAndButtons);
    IControlNotifier::of(okButton_).enableNotification();

    part.enableNotification();
    part.setClient(client_);
    part.setFont(ILooks::arial(10, QFont::Bold));

    connections_.connect(part, IVBMiscellaneousIds::readyId, &FwInfoImpl::centre);
    IControlNotifier& ok = IControlNotifier::of(okButton_);
    connections_.connect(ok, IControlNotifier::clickedId, &FwInfoImpl::hide);
    connections_.connect(ok, IControlNotifier::clickedId, &FwInfoImpl::okClicked);
    connections_.connect(IControlNotifier::of(messageText_), IControlNotifier::textId,
                         &FwInfoImpl::messageTextChanged);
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
