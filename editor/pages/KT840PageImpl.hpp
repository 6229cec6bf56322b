#pragma once

#include <pages/PageImplBase.hpp>

#include <parts/MemberConnection.hpp>
#include <parts/MemberDispatch.hpp>

#include <memory>
#include <utility>

class KT840TypeLogic;

// The implementation base of the pages that show the card model (pages 1 to
// 5): the common page frame, whose connections are all of the page's own
// connection class Conn (NbpRotorConn for NbpRotorImpl) and run through
// dispatchMember, and the build and connect steps of the object variable
// under their names.
template <class Impl>
class KT840PageImpl : public PageImplBase<KT840TypeLogic>, public MemberDispatch<Impl>
{
public:
    using Conn = MemberConnection<Impl>;

    // Build step of the object variable, on its first need: in practice while
    // the page is built, by its first binding.
    void createKT840TypeLogicVariable() { variable(); }
    // Its connect step: fires each binding's control side once; the variable
    // has no target yet, so nothing is written.
    void connectKT840TypeLogicVariable() { bindings().fireControlSides(); }

protected:
    void connectVariable() override { connectKT840TypeLogicVariable(); }
    std::unique_ptr<IVBConnection> newConnection(IVBConnection::Action action) override
    {
        return std::make_unique<Conn>(static_cast<Impl&>(*this),
                                      [a = std::move(action)](Impl&, const INotificationEvent& e)
                                      { a(e); });
    }
};
