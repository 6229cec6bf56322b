/*
 * Constructs the control-ports page by handing the base a new NbpPortCountImpl, which builds and
 * binds its controls.
 */
#include <pages/NbpPortCount.hpp>

#include <pages/NbpPortCountImpl.hpp>

NbpPortCount::NbpPortCount(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                           const ICanvas::Style& style)
    : KT840Page(id, parent, owner, rect, style, std::make_unique<NbpPortCountImpl>())
{
}

NbpPortCount::~NbpPortCount() = default;
