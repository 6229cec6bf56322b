/*
 * A canvas panel whose values live only in the controls that PoCalibrationImpl holds. The
 * constructor creates the impl and attaches it, which builds the controls and their connections.
 * Each getter and setter converts between a control's text and a number or bytes, using
 * IStringConv and Latin1. The helpers tolerate a null control: a read answers an empty string and
 * a write does nothing.
 */
#include <pages/PoCalibration.hpp>

#include <pages/PoCalibrationImpl.hpp>

#include <gui/IControlNotifier.hpp>
#include <gui/Latin1.hpp>
#include <parts/IVBMiscellaneousIds.hpp>
#include <text/IStringConv.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace
{

std::string textOf(QWidget* control)
{
    // A null control reads as an empty string, which the numeric getters then hand to IStringConv
    // as is.
    return control ? Latin1::fromQt(IControlNotifier::of(control).text()) : std::string();
}

void setTextOf(QWidget* control, const std::string& text)
{
    if (!control)
        return;
    IControlNotifier::of(control).setText(Latin1::toQt(text));
    // A number longer than the field shows from its start.
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setCursorPosition(0);
}

std::string bytes(const char* text)
{
    // A null pointer becomes empty text instead of undefined behaviour in the std::string
    // constructor.
    return text ? std::string(text) : std::string();
}

} // namespace

PoCalibration::PoCalibration(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                             const ICanvas::Style& style)
    : ICanvas(id, parent, owner, rect, style), impl_(std::make_unique<PoCalibrationImpl>())
{
    // The controls exist before any accessor runs; every getter and setter dereferences impl_.
    impl_->attachPart(*this);
}

PoCalibration::~PoCalibration()
{
    // The impl, with its connections and controls, goes in the destructor body, before the ICanvas
    // base is destroyed.
    impl_.reset();
}

PoCalibration& PoCalibration::initializePart()
{
    // Construction signals nothing; observers get readyId only when this is called.
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

int32_t PoCalibration::getEFPos1ValueAsInt() const
{
    return IStringConv::asInt32(textOf(impl_->eFPos1()));
}

PoCalibration& PoCalibration::setEFPos1ValueAsInt(int32_t value)
{
    // For example, -45 writes "-45" and leaves the cursor at position 0.
    setTextOf(impl_->eFPos1(), std::to_string(value));
    return *this;
}

int32_t PoCalibration::getEFPos2ValueAsInt() const
{
    return IStringConv::asInt32(textOf(impl_->eFPos2()));
}

PoCalibration& PoCalibration::setEFPos2ValueAsInt(int32_t value)
{
    setTextOf(impl_->eFPos2(), std::to_string(value));
    return *this;
}

double PoCalibration::getEFPosParkValueAsDouble() const
{
    return IStringConv::asDouble(textOf(impl_->eFPosPark()));
}

PoCalibration& PoCalibration::setEFPosParkValueAsDouble(double value)
{
    setTextOf(impl_->eFPosPark(), IStringConv::fromReal(value));
    return *this;
}

int PoCalibration::getCBCalibratedSelected() const
{
    const QCheckBox* box = impl_->cBCalibrated();
    // A missing check box reads as 0.
    return box && box->isChecked() ? 1 : 0;
}

PoCalibration& PoCalibration::setCBCalibratedSelected(int value)
{
    // Any nonzero value, negative included, checks the box.
    if (QCheckBox* box = impl_->cBCalibrated())
        box->setChecked(value != 0);
    return *this;
}

std::string PoCalibration::getSTPos1Text() const
{
    return textOf(impl_->sTPos1());
}

PoCalibration& PoCalibration::setSTPos1Text(const char* text)
{
    setTextOf(impl_->sTPos1(), bytes(text));
    return *this;
}

std::string PoCalibration::getSTPos2Text() const
{
    return textOf(impl_->sTPos2());
}

PoCalibration& PoCalibration::setSTPos2Text(const char* text)
{
    setTextOf(impl_->sTPos2(), bytes(text));
    return *this;
}

std::string PoCalibration::getSTPosParkText() const
{
    return textOf(impl_->sTPosPark());
}

PoCalibration& PoCalibration::setSTPosParkText(const char* text)
{
    setTextOf(impl_->sTPosPark(), bytes(text));
    return *this;
}

std::string PoCalibration::getSTPosParkUnitText() const
{
    return textOf(impl_->sTPosParkUnit());
}

PoCalibration& PoCalibration::setSTPosParkUnitText(const char* text)
{
    setTextOf(impl_->sTPosParkUnit(), bytes(text));
    return *this;
}
