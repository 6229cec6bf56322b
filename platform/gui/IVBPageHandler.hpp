#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class IVBNotebookPage;
class QTabWidget;

// Creates the windows of notebook pages when they are first needed: each page
// is registered with the operation that creates its window; when the notebook
// shows a page that has none, the handler runs that operation, which is to put
// the new window into the page's settings. It keeps the notebook's tabs
// whole too (ITextFit::fitTabs).
class IVBPageHandler : public QObject
{
    Q_OBJECT
public:
    explicit IVBPageHandler(QTabWidget* notebook);
    ~IVBPageHandler() override;

    IVBPageHandler& addPage(IVBNotebookPage& page, std::function<void()> createWindow);
    // Stops following the notebook; registered pages are forgotten.
    IVBPageHandler& stop();

    // Creates the window of the notebook's current page if it has none.
    void createCurrent();

private:
    struct Entry
    {
        IVBNotebookPage* page;
        std::function<void()> create;
    };
    QPointer<QTabWidget> notebook_;
    QMetaObject::Connection watch_;
    std::vector<Entry> entries_;
};
