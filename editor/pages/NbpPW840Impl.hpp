#pragma once

#include <pages/KT840PageImpl.hpp>

#include <QCheckBox>
#include <QPointer>

class KT840TypeLogic;
class QGroupBox;
class QLabel;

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
