/*
 * Wraps the rotator-location page around a new NbpPW840Impl and reads or writes its remote-bus
 * check box through that object. A missing box reads as 0, and a write to it does nothing.
 */
#include <pages/NbpPW840.hpp>

#include <pages/NbpPW840Impl.hpp>

#include <QCheckBox>

NbpPW840::NbpPW840(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style)
    : KT840Page(id, parent, owner, rect, style, std::make_unique<NbpPW840Impl>())
{
}

NbpPW840::~NbpPW840() = default;

int NbpPW840::getCBPW840PresentSelected() const
{
    const QCheckBox* box = pageImpl().cBPW840Present();
    return box && box->isChecked() ? 1 : 0;
}

NbpPW840& NbpPW840::setCBPW840PresentSelected(int selected)
{
    if (QCheckBox* box = pageImpl().cBPW840Present())
        box->setChecked(selected != 0);
    return *this;
}

NbpPW840Impl& NbpPW840::pageImpl() const
{
    // The cast holds because the constructor hands the base an NbpPW840Impl.
    return static_cast<NbpPW840Impl&>(impl());
}
