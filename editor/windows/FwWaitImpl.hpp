/*
 * Declares the wait window's helper. It holds the connection list and centring tools and keeps
 * pointers to the part and to the widgets it creates. FwWait reads the two labels through waitText
 * and progressText.
 */
#pragma once

#include <parts/MemberDispatch.hpp>

#include <parts/ConnectionList.hpp>

#include <windows/CentringTools.hpp>

#include <memory>

class FwWait;
class QLabel;
class QWidget;

// Builds the wait window's controls and wires its connections.
class FwWaitImpl : public MemberDispatch<FwWaitImpl>
{
public:
    FwWaitImpl();
    ~FwWaitImpl();

    void attachPart(FwWait& part);

    QLabel* waitText() const { return waitText_; }
    QLabel* progressText() const { return progressText_; }
    Tools& tools() { return tools_.tools(); }

private:
    void buildSubparts(FwWait& part);
    void centre(const INotificationEvent&);
    void progressTextChanged(const INotificationEvent&);
    void waitTextChanged(const INotificationEvent&);

    // Ready, progress text, wait text.
    ConnectionList<FwWaitImpl> connections_{*this};
    // Null until attachPart; once set, buildSubparts returns early.
    FwWait* part_ = nullptr;
    // The part's id; the labels take v_ + 1 and v_ + 2.
    unsigned long v_ = 0;
    QWidget* client_ = nullptr;
    QLabel* waitText_ = nullptr;
    QLabel* progressText_ = nullptr;
    CentringTools tools_;
};
