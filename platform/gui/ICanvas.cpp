#include <gui/ICanvas.hpp>

#include <gui/ILooks.hpp>

#include <gui/IWindow.hpp>

ICanvas::ICanvas(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                 const Style& style)
    : QWidget(parent), id_(id), owner_(owner ? owner : parent)
{
    IWindow::identify(this, QString(), id);
    setGeometry(rect);
    if (!style.visible)
        setVisible(false);
}

ICanvas::~ICanvas() = default;

void ICanvas::setBackgroundColor(const QColor& color)
{
    ILooks::setBackground(this, color);
}
