#pragma once

#include <parts/INotificationId.hpp>
#include <parts/IStandardNotifier.hpp>
#include <parts/IVBConnection.hpp>

#include <functional>

// A connection whose action answers a result (the administrator switch),
// which the connection then signals as its own actionResultId event (data:
// the int). Other connections attach to it to act on the answer.
class ResultConnection : public IVBConnection, public IStandardNotifier
{
public:
    static constexpr INotificationId actionResultId = "IVBConnection::actionResultId";
    using ResultAction = std::function<int()>;

    // Notification is on from the start.
    explicit ResultConnection(ResultAction action);
    ~ResultConnection() override;

protected:
    void dispatch(const INotificationEvent& event) override;

private:
    ResultAction action_;
};
