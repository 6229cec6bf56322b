#pragma once

#include <pages/PageImplBase.hpp>

#include <parts/MemberConnection.hpp>
#include <parts/MemberDispatch.hpp>

#include <memory>
#include <utility>

// The common page frame for a page or port part with its own connection
// class: every connection of its bindings is a Conn (MemberConnection<NbpRotorImpl>
// for NbpRotorImpl) and runs through the Impl's dispatchMember.
template <class Impl, class Model>
class PageImpl : public PageImplBase<Model>, public MemberDispatch<Impl>
{
public:
    using Conn = MemberConnection<Impl>;

protected:
    std::unique_ptr<IVBConnection> newConnection(IVBConnection::Action action) override
    {
        return std::make_unique<Conn>(static_cast<Impl&>(*this),
                                      [a = std::move(action)](Impl&, const INotificationEvent& e)
                                      { a(e); });
    }
};
