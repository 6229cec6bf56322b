/*
 * Runs the stored action on each event and signals its int answer as actionResultId to whoever
 * attaches to this connection.
 */
#include <parts/ResultConnection.hpp>

#include <utility>

ResultConnection::ResultConnection(ResultAction action) : action_(std::move(action))
{
    enableNotification();
}

ResultConnection::~ResultConnection()
{
    detach();
}

void ResultConnection::dispatch(const INotificationEvent&)
{
    // With an empty action nothing runs and no actionResultId is signalled.
    if (!action_)
        return;
    const int result = action_();
    notifyObservers(actionResultId, result);
}
