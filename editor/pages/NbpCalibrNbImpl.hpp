#pragma once

#include <pages/KT840PageImpl.hpp>

#include <QPointer>

#include <array>
#include <memory>

class IVBNotebookPage;
class IVBPageHandler;
class KT840TypeLogic;
class PoCalibration;
class QLabel;
class QTabWidget;

// Builds "5. Calibration": the heading and a notebook with one calibration
// panel per axis. The first panel is made with the page, the others when
// the page is ready (it relabels them) or when their tab is first shown.
// Each panel's four values are bound both ways to its axis's attributes.
class NbpCalibrNbImpl : public KT840PageImpl<NbpCalibrNbImpl>
{
public:
    enum Axis
    {
        azimut,
        polElev,
        mast
    };

    NbpCalibrNbImpl();
    ~NbpCalibrNbImpl() override;

    // The axis's panel, created when missing.
    PoCalibration& panel(Axis axis);
    // Build steps of the three panels (tabs 1 to 3); each builds once.
    void createPoCalibrationAzimut() { createPanel(azimut); }
    void createPoCalibrationPolElev() { createPanel(polElev); }
    void createPoCalibrationMast() { createPanel(mast); }

protected:
    void buildSubparts() override;

private:
    void createPanel(Axis axis);
    void bindPanel(Axis axis);

    QPointer<QLabel> heading_;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QPointer<QTabWidget> notebook_;
    std::array<std::unique_ptr<IVBNotebookPage>, 3> tabs_;
    std::array<QPointer<PoCalibration>, 3> panels_;
};
