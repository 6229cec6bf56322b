#pragma once

#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QWidget>

// The settings of one notebook page: its tab, which exists from the start,
// and the page window, which may come later. The page window fills the tab.
// Deleting the settings removes the tab; the page window is its creator's.
class IVBNotebookPage
{
public:
    IVBNotebookPage(QTabWidget* notebook, const QString& tabText = QString());
    IVBNotebookPage(const IVBNotebookPage&) = delete;
    IVBNotebookPage& operator=(const IVBNotebookPage&) = delete;
    ~IVBNotebookPage();

    IVBNotebookPage& setTabText(const QString& text);
    QString tabText() const;

    // Shows `window` on this page (null takes it away again).
    IVBNotebookPage& setPageWindow(QWidget* window);
    QWidget* pageWindow() const { return window_; }

    // The tab's own widget in the notebook, which holds the page window.
    QWidget* tab() const { return holder_; }
    QTabWidget* notebook() const { return notebook_; }
    int index() const;

private:
    QPointer<QTabWidget> notebook_;
    QPointer<QWidget> holder_;
    QPointer<QWidget> window_;
};
