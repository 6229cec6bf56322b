/*
 * The main frame: it hands itself to its implementation, which builds menus, keys and pages, and
 * it turns its ready step and menu commands into notifications.
 */
#include <frame/KT840Base.hpp>

#include <frame/KT840BaseImpl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

KT840Base::KT840Base(unsigned long id, QWidget* parent, QWidget* owner, const QRect& rect,
                     const IFrameWindow::Style& style, const char* title)
    : IFrameWindow(id, parent, owner, rect, style, title), impl_(std::make_unique<KT840BaseImpl>())
{
    impl_->attachPart(*this);
}

KT840Base::~KT840Base()
{
    // The implementation is released inside the body, so it goes while the frame's base window it
    // built into still exists.
    impl_.reset();
}

IFrameWindow::Style KT840Base::defaultStyle()
{
    return IFrameWindow::defaultStyle(); // sizing border, minimise and maximise, hidden
}

KT840Base& KT840Base::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}

void KT840Base::command(unsigned long id)
{
    notifyObservers(commandId, id);
}
