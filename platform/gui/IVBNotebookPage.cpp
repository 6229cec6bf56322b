/*
 * Keeps one notebook tab and the window shown on it. The constructor adds a holder widget as the
 * tab, and setPageWindow puts the window into the holder's margin-free layout so that it fills the
 * tab. The QPointer fields become null when the notebook or the holder is deleted elsewhere, which
 * index and the tab-text methods check.
 */
#include <gui/IVBNotebookPage.hpp>

#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

IVBNotebookPage::IVBNotebookPage(QTabWidget* notebook, const QString& tabText)
    : notebook_(notebook), holder_(new QWidget)
{
    auto* layout = new QVBoxLayout(holder_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    notebook->addTab(holder_, tabText);
}

IVBNotebookPage::~IVBNotebookPage()
{
    // The page window is unparented before the holder is deleted, because deleting the holder
    // would otherwise delete its child window too.
    if (window_ && window_->parent() == holder_)
        window_->setParent(nullptr);
    delete holder_.data(); // removes the tab
}

IVBNotebookPage& IVBNotebookPage::setTabText(const QString& text)
{
    if (notebook_ && index() >= 0)
        notebook_->setTabText(index(), text);
    return *this;
}

QString IVBNotebookPage::tabText() const
{
    return notebook_ && index() >= 0 ? notebook_->tabText(index()) : QString();
}

IVBNotebookPage& IVBNotebookPage::setPageWindow(QWidget* window)
{
    if (window == window_)
        return *this;
    if (window_ && holder_)
    {
        holder_->layout()->removeWidget(window_);
        window_->hide();
    }
    window_ = window;
    if (window_ && holder_)
    {
        window_->setParent(holder_);
        holder_->layout()->addWidget(window_);
        window_->show();
    }
    return *this;
}

int IVBNotebookPage::index() const
{
    return notebook_ && holder_ ? notebook_->indexOf(holder_) : -1;
}
