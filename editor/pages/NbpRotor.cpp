/*
 * Constructs the rotator-type page by handing the base a new NbpRotorImpl, which builds and binds
 * its check boxes.
 */
#include <pages/NbpRotor.hpp>

#include <pages/NbpRotorImpl.hpp>

NbpRotor::NbpRotor(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                   const ICanvas::Style& style)
    : KT840Page(id, parent, owner, rect, style, std::make_unique<NbpRotorImpl>())
{
}

NbpRotor::~NbpRotor() = default;
