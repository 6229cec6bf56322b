#pragma once

#include <parts/MemberConnection.hpp>
#include <parts/MemberDispatch.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <array>
#include <memory>

class PoCalibration;

class PoCalibrationImpl;

// A connection of the calibration panel: runs one member of
// PoCalibrationImpl with the panel event it forwards.
using PoCalibrationConn = MemberConnection<PoCalibrationImpl>;

// Builds the panel's controls and the connections that turn their change
// events into the panel's own events.
class PoCalibrationImpl : public MemberDispatch<PoCalibrationImpl>
{
public:
    PoCalibrationImpl() = default;
    PoCalibrationImpl(const PoCalibrationImpl&) = delete;
    PoCalibrationImpl& operator=(const PoCalibrationImpl&) = delete;
    // Detaches the connections, then deletes the controls and the connections.
    ~PoCalibrationImpl();

    // W := the panel's identifier; builds once.
    void attachPart(PoCalibration& part);

    QLabel* sTPos2() const { return stPos2_; }
    QLabel* sTPosPark() const { return stPosPark_; }
    QLabel* sTPos1() const { return stPos1_; }
    QLabel* sTPosParkUnit() const { return stPosParkUnit_; }
    QLineEdit* eFPos1() const { return efPos1_; }
    QLineEdit* eFPos2() const { return efPos2_; }
    QLineEdit* eFPosPark() const { return efPosPark_; }
    QCheckBox* cBCalibrated() const { return cbCalibrated_; }

private:
    void buildSubparts(PoCalibration& part);
    // Connection k: the panel signals the event its control's change stands for.
    void forward(int k, const INotificationEvent& event);

    // One per panel event, in the order of attaching.
    std::array<std::unique_ptr<PoCalibrationConn>, 8> connections_;
    PoCalibration* part_ = nullptr;
    unsigned long w_ = 0;
    QPointer<QLabel> stPos2_;
    QPointer<QLabel> stPosPark_;
    QPointer<QLabel> stPos1_;
    QPointer<QLabel> stPosParkUnit_;
    QPointer<QLineEdit> efPos1_;
    QPointer<QLineEdit> efPos2_;
    QPointer<QLineEdit> efPosPark_;
    QPointer<QCheckBox> cbCalibrated_;
};
