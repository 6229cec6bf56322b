/*
 * Creates page windows on demand. Each change of the notebook's current tab calls createCurrent,
 * which finds the entry registered for the shown tab and runs its operation while that page still
 * has no window.
 */
#include <gui/IVBPageHandler.hpp>

#include <gui/ITextFit.hpp>
#include <gui/IVBNotebookPage.hpp>

#include <QTabWidget>

IVBPageHandler::IVBPageHandler(QTabWidget* notebook) : notebook_(notebook)
{
    ITextFit::fitTabs(notebook);
    // The connection is kept so that stop can cut it.
    watch_ = connect(notebook, &QTabWidget::currentChanged, this, [this] { createCurrent(); });
}

IVBPageHandler::~IVBPageHandler()
{
    stop();
}

IVBPageHandler& IVBPageHandler::addPage(IVBNotebookPage& page, std::function<void()> createWindow)
{
    entries_.push_back({&page, std::move(createWindow)});
    return *this;
}

IVBPageHandler& IVBPageHandler::stop()
{
    disconnect(watch_);
    entries_.clear();
    return *this;
}

void IVBPageHandler::createCurrent()
{
    // The handler may outlive its notebook, since the QPointer then reads null.
    if (!notebook_)
        return;
    QWidget* current = notebook_->currentWidget();
    for (const Entry& e : entries_)
    {
        if (e.page->tab() == current)
        {
            if (!e.page->pageWindow() && e.create)
            {
                auto create = e.create; // the operation may register or stop pages
                create();
            }
            return;
        }
    }
}
