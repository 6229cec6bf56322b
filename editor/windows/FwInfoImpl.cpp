/*
 * Builds the message window's text label and OK button and wires them. The ready event centres the
 * window, and an OK click hides it and signals the window's OK event. Each change of the message
 * text refits the window before sTWaitTextId is signalled. fitText derives the text width, the
 * line count and the button's position from the designed layout constants.
 */
#include <windows/FwInfoImpl.hpp>

#include <gui/IColor.hpp>
#include <gui/IControlNotifier.hpp>
#include <gui/ILooks.hpp>
#include <gui/ITextFit.hpp>
#include <gui/IWindow.hpp>
#include <parts/IVBCreationBracket.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <windows/FwInfo.hpp>
#include <windows/WindowControls.hpp>
#include <windows/WrappedText.hpp>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

FwInfoImpl::FwInfoImpl() = default;

FwInfoImpl::~FwInfoImpl()
{
    connections_.detachAll();
}

void FwInfoImpl::attachPart(FwInfo& part)
{
    // v_ is set on every call, but buildSubparts builds only on the first.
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
    // The message label gets the identifier V+1 and the button gets V+2, both counted from the
    // window's identifier.
    messageText_ = WindowControls::staticText(new WrappedText(client_), "STWaitText", v_ + 1,
                                              QRect(textLeft, 17, textWidth, textHeight), "-",
                                              IColor::darkRed(), IColor::white());
    okButton_ = new QPushButton(QStringLiteral("OK"), client_);
    IWindow::identify(okButton_, "PBOKButton", v_ + 2);
    okButton_->setGeometry(okLeft, okTop, 39, 25);
    // The frame's font without its bold, which only the message text shows.
    okButton_->setFont(ILooks::arial(10, QFont::Normal));
    ILooks::setBackground(okButton_, IColor::paleGray(), ILooks::Fill::windowAndButtons);
    IControlNotifier::of(okButton_).enableNotification();

    part.enableNotification();
    part.setClient(client_);
    part.setFont(ILooks::arial(10, QFont::Bold));

    connections_.connect(part, IVBMiscellaneousIds::readyId, &FwInfoImpl::centre);
    IControlNotifier& ok = IControlNotifier::of(okButton_);
    // One click runs two actions: hiding the window, then signalling the window's own OK event.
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
    // The window is refitted before its observers hear of the new text.
    fitText();
    part_->notifyObservers(FwInfo::sTWaitTextId);
}

// A text wider than the window widens it, up to the screen's width; beyond
// that its lines wrap and the window grows downwards. A short text brings
// back the designed size.
void FwInfoImpl::fitText()
{
    const QString text = messageText_->text();
    const QFontMetrics metrics(messageText_->font());
    // margins is the designed room beside the text, and it is kept at every width.
    const int margins = designedWidth - textWidth;
    const QScreen* screen = part_->screen() ? part_->screen() : QGuiApplication::primaryScreen();
    // The window's frame stays on the screen too.
    const int most =
        std::max(designedWidth,
                 (screen ? screen->availableGeometry().width() : designedWidth) - 2 * screenMargin);
    // A little room beside the text, as the designed text has.
    const int wanted = metrics.horizontalAdvance(text) + margins + 2 * metrics.averageCharWidth();
    // A text that wants less than designedWidth keeps the designed width; one that wants more than
    // most stops at most and wraps into more lines.
    const int width = std::clamp(wanted, designedWidth, most);
    const int textW = width - margins;
    const int lines = WrappedText::lineCount(text, messageText_->font(), textW);
    // The height is four pixels more than the lines need, and never less than the designed text
    // height.
    const int textH = std::max(textHeight, lines * metrics.lineSpacing() + 4);
    const int grown = textH - textHeight;
    messageText_->setGeometry(textLeft, 17, textW, textH);
    // The button moves right by half the widening (50 pixels for a window 100 wider) and down by
    // however much the text grew.
    okButton_->setGeometry(okLeft + (width - designedWidth) / 2, okTop + grown, 39, 25);
    ITextFit::fit(okButton_);
    // Equal minimum and maximum sizes mark a fixed-size window, which only setFixedSize can
    // change.
    if (part_->minimumSize() == part_->maximumSize())
        part_->setFixedSize(width, designedHeight + grown);
    else
        part_->resize(width, designedHeight + grown);
}
