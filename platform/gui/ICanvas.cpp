#include <gui/ICanvas.hpp>

#include <gui/IWindow.hpp>

#include <QPalette>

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
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}
