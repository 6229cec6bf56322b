#pragma once

#include <pages/KT840PageImpl.hpp>
#include <parts/MemberConnection.hpp>

#include <QCheckBox>
#include <QPointer>

class KT840TypeLogic;
class QGroupBox;
class QLabel;

class NbpPW840Impl;

// A connection of the page NbpPW840: runs one action on NbpPW840Impl.
using NbpPW840Conn = MemberConnection<NbpPW840Impl>;

// Builds "1. Location of Rotators": a frame, the heading and the check box
// bound both ways to axisI2cRemote.
class NbpPW840Impl : public KT840PageImpl<NbpPW840Impl>
{
public:
    QCheckBox* cBPW840Present() const { return present_; }

protected:
    void buildSubparts() override;

private:
    QPointer<QGroupBox> frame_;
    QPointer<QLabel> heading_;
    QPointer<QCheckBox> present_;
};
