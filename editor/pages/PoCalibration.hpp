#pragma once

#include <gui/ICanvas.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

class PoCalibrationImpl;

// The calibration values of one axis: two positions (whole numbers), a park
// position (a real number) with its unit, and "Calibrated". The panel knows
// no model: it offers its fields' values and its labels' texts as attributes
// of its own. A getter reads its control and a setter writes it, each time;
// the events come from the controls (once the panel's notification is on)
// and carry no data.
class PoCalibration : public ICanvas
{
public:
    static constexpr INotificationId eFPos1ValueAsIntId = "PoCalibration::eFPos1ValueAsIntId";
    static constexpr INotificationId eFPos2ValueAsIntId = "PoCalibration::eFPos2ValueAsIntId";
    static constexpr INotificationId eFPosParkValueAsDoubleId =
        "PoCalibration::eFPosParkValueAsDoubleId";
    static constexpr INotificationId cBCalibratedSelectedId =
        "PoCalibration::cBCalibratedSelectedId";
    static constexpr INotificationId sTPos1TextId = "PoCalibration::sTPos1TextId";
    static constexpr INotificationId sTPos2TextId = "PoCalibration::sTPos2TextId";
    static constexpr INotificationId sTPosParkTextId = "PoCalibration::sTPosParkTextId";
    static constexpr INotificationId sTPosParkUnitTextId = "PoCalibration::sTPosParkUnitTextId";

    // Builds the eight controls and their connections at once.
    PoCalibration(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                  const ICanvas::Style& style = ICanvas::defaultStyle());
    ~PoCalibration() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 690, 140); }

    // Signals IVBMiscellaneousIds::readyId.
    PoCalibration& initializePart();

    // The field's text read as a decimal integer (strtol-like, 32 bits).
    int32_t getEFPos1ValueAsInt() const;
    // Writes the value's decimal text into the field.
    PoCalibration& setEFPos1ValueAsInt(int32_t value);
    int32_t getEFPos2ValueAsInt() const;
    PoCalibration& setEFPos2ValueAsInt(int32_t value);
    // The park field's text read as a real number (strtod-like, C locale).
    double getEFPosParkValueAsDouble() const;
    // Writes the shortest text that reads back as the value; a value that a
    // float holds (as the card does) as the float's shortest text, "12.3".
    PoCalibration& setEFPosParkValueAsDouble(double value);
    // 1 when "Calibrated" is checked, else 0; a nonzero value checks it.
    int getCBCalibratedSelected() const;
    PoCalibration& setCBCalibratedSelected(int value);

    // Label texts as bytes (Latin-1: "0\xB0 Position :").
    std::string getSTPos1Text() const;
    PoCalibration& setSTPos1Text(const char* text);
    std::string getSTPos2Text() const;
    PoCalibration& setSTPos2Text(const char* text);
    std::string getSTPosParkText() const;
    PoCalibration& setSTPosParkText(const char* text);
    std::string getSTPosParkUnitText() const;
    PoCalibration& setSTPosParkUnitText(const char* text);

private:
    std::unique_ptr<PoCalibrationImpl> impl_;
};
