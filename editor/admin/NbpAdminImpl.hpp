#pragma once

#include <pages/PageImpl.hpp>
#include <parts/ResultConnection.hpp>

#include <model/AdCtrl.hpp>

#include <gui/ICanvas.hpp>
#include <gui/IMultiCellCanvas.hpp>

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IVBBinding;
class IVBNotebookPage;
class IVBPageHandler;
class Tools;

// The administrator page's controls, its administrator switch and the
// bindings of its 42 entry fields to the AdCtrl values. The page builds the
// sub-notebook, "Control 1" and the general area at once; "Control 2" and
// "Control 3" when first asked for (at the latest by the switch on the page's
// ready event); the bindings when the page is first given its AdCtrl.
class NbpAdminImpl : public PageImpl<NbpAdminImpl, AdCtrl>
{
public:
    static constexpr int subPageCount = 3;

    NbpAdminImpl();
    ~NbpAdminImpl() override;

    // Build steps of the sub-pages (1 to 3); each builds once.
    void createControl1Page() { createControlPage(1); }
    void createControl2Page() { createControlPage(2); }
    void createControl3Page() { createControlPage(3); }
    // The bindings of the 42 values, in the order of the binding table; builds
    // every sub-page first. Does nothing the second time.
    void createAdCtrlVariable();
    // The page's Tools part, made once.
    void createTools();

    // The canvas of sub-page n ("Control n", 1 to 3), built when it does not
    // exist yet; null for another n.
    IMultiCellCanvas* controlPage(int n);
    // The tab's page settings; never created here.
    IVBNotebookPage* controlPageSettings(int n) const;

    QTabWidget* subNotebook() const { return subNotebook_; }
    ICanvas* generalArea() const { return general_; }
    Tools* tools();
    // The connection that asks for the administrator switch on the ready event.
    ResultConnection* adminSwitch() const { return adminSwitch_.get(); }

    // The entry field of an AdCtrl value ("smd1"), building its sub-page
    // first; null for a name that is not a value of the page.
    QLineEdit* entryField(std::string_view value);

    // 1 when the program was started with the administrator switch, else 0.
    int queryAdminSwitch();

protected:
    void buildSubparts() override;

private:
    void buildGeneralArea();
    void createControlPage(int n);
    // Connect step of the bindings: fires each control side once (with no
    // target yet, nothing is stored).
    void connectAdCtrlVariable();
    void applyAdminSwitch(int n, bool enable);

    struct SubPage
    {
        std::unique_ptr<IVBNotebookPage> settings;
        QPointer<IMultiCellCanvas> canvas;
        std::vector<QPointer<QWidget>> controls;
    };

    // 0 to 3: the three sub-pages, then the general area (0 to 4 with the
    // switch connection itself, which is adminSwitch_).
    std::array<std::unique_ptr<IVBConnection>, 4> enablers_;
    std::unique_ptr<ResultConnection> adminSwitch_;
    bool bound_ = false;
    // The 42 binding records, in the order of the binding table.
    std::vector<IVBBinding*> records_;
    std::unique_ptr<IVBPageHandler> pageHandler_;
    QPointer<QTabWidget> subNotebook_;
    std::array<SubPage, subPageCount> subPages_;
    QPointer<ICanvas> general_;
    std::vector<QPointer<QWidget>> generalControls_;
    QPointer<QLineEdit> password_;
    std::map<std::string, QPointer<QLineEdit>, std::less<>> fields_;
    std::unique_ptr<Tools> tools_;
};
