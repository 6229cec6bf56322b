/*
 * A QWidget canvas that identifies itself, takes its geometry and hides itself when the style is
 * not visible. After Qt handles a Show, LayoutRequest or Resize, it refits its children's texts
 * through ITextFit. Layout-managed children fit in place, the others are collected and fitted
 * together, and tab widgets fit their tabs.
 */
#include <gui/ICanvas.hpp>

#include <gui/ILooks.hpp>
#include <gui/ITextFit.hpp>
#include <gui/IWindow.hpp>

#include <QEvent>
#include <QLayout>
#include <QTabWidget>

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

bool ICanvas::event(QEvent* event)
{
    // The base handles the event first, so the fitting sees the new size and layout.
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest ||
        event->type() == QEvent::Resize)
        fitTexts();
    return done;
}

void ICanvas::fitTexts()
{
    ITextFit::fitLayout(this);
    QList<QWidget*> placed;
    for (QObject* o : children())
    {
        auto* w = qobject_cast<QWidget*>(o);
        // Children that are top-level windows are skipped.
        if (!w || w->isWindow())
            continue;
        if (auto* notebook = qobject_cast<QTabWidget*>(w))
            ITextFit::fitTabs(notebook);
        if (layout() && layout()->indexOf(w) >= 0)
            ITextFit::fitInPlace(w);
        else
            placed.push_back(w);
    }
    ITextFit::fit(placed);
}
