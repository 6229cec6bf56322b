#pragma once

#include <pages/KT840Page.hpp>

class NbpPW840Impl;

// The notebook page "1. Location of Rotators": whether the rotator control
// sits on the remote bus (the model's axisI2cRemote; the model keeps
// axisI2cLocal the opposite).
class NbpPW840 : public KT840Page<NbpPW840>
{
public:
    static constexpr INotificationId kT840TypeLogicId = "NbpPW840::kT840TypeLogicId";
    static constexpr INotificationId cBPW840PresentSelectedId =
        "NbpPW840::cBPW840PresentSelectedId";

    NbpPW840(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
             const ICanvas::Style& style = ICanvas::defaultStyle());
    ~NbpPW840() override;

    // The check box "Controlled over remote bus": 1 selected, 0 not. Setting
    // it runs the box's connections like a click.
    int getCBPW840PresentSelected() const;
    NbpPW840& setCBPW840PresentSelected(int selected);

private:
    NbpPW840Impl& pageImpl() const;
};
