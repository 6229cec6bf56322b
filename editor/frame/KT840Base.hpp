#pragma once

#include <gui/IFrameWindow.hpp>
#include <parts/INotificationId.hpp>

#include <QRect>

#include <memory>

class KT840BaseImpl;

// The editor's main window: menu bar, keys and the notebook of the pages.
// Its implementation builds everything and owns the card model.
class KT840Base : public IFrameWindow
{
    Q_OBJECT
public:
    // A menu item or its key was chosen; the event carries the item's
    // identifier (unsigned long).
    static constexpr INotificationId commandId = "KT840Base::commandId";

    KT840Base(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
              const IFrameWindow::Style& style, const char* title);
    ~KT840Base() override;

    static unsigned long defaultId() { return 15000; }
    static QRect defaultFramingSpec() { return QRect(30, 30, 830, 520); }
    static IFrameWindow::Style defaultStyle();
    static const char* defaultTitle() { return "KT840 Card Editor (1.06)"; }

    // Signals IVBMiscellaneousIds::readyId: the frame-ready reactions run.
    KT840Base& initializePart();

    // Sends the command event of item `id`, as its menu item and its key do.
    void command(unsigned long id);

    KT840BaseImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<KT840BaseImpl> impl_;
};
