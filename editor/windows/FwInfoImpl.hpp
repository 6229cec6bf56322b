/*
 * Declares the helper behind the message window. It keeps pointers to the part and to the client
 * area, message label and OK button, plus centring tools. Its private handlers are the members
 * that the connection list runs for the window's notifications. The constants give the designed
 * client layout in pixels.
 */
#pragma once

#include <parts/MemberDispatch.hpp>

#include <parts/ConnectionList.hpp>

#include <windows/CentringTools.hpp>

#include <memory>

class FwInfo;
class QLabel;
class QPushButton;
class QWidget;

// Builds the message window's controls and wires its connections.
class FwInfoImpl : public MemberDispatch<FwInfoImpl>
{
public:
    FwInfoImpl();
    ~FwInfoImpl();

    void attachPart(FwInfo& part);

    QLabel* messageText() const { return messageText_; }
    QPushButton* okButton() const { return okButton_; }
    Tools& tools() { return tools_.tools(); }

private:
    void buildSubparts(FwInfo& part);
    void centre(const INotificationEvent&);
    void hide(const INotificationEvent&);
    void okClicked(const INotificationEvent&);
    void messageTextChanged(const INotificationEvent&);
    void fitText();

    // The designed window (its client area) and the places in it.
    static constexpr int designedWidth = 380;
    static constexpr int designedHeight = 95;
    static constexpr int textLeft = 17;
    // textLeft plus textWidth is 357, which leaves 23 pixels of the 380-pixel client to the right
    // of the text.
    static constexpr int textWidth = 340;
    static constexpr int textHeight = 30;
    static constexpr int okLeft = 167;
    static constexpr int okTop = 56;
    static constexpr int screenMargin = 10;

    // Ready, OK (hide, then signal), text.
    ConnectionList<FwInfoImpl> connections_{*this};
    // Null until the part is attached.
    FwInfo* part_ = nullptr;
    unsigned long v_ = 0;
    QWidget* client_ = nullptr;
    QLabel* messageText_ = nullptr;
    QPushButton* okButton_ = nullptr;
    CentringTools tools_;
};
