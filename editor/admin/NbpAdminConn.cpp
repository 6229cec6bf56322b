/*
 * Each dispatched event runs the stored action and notifies observers of its int result under
 * actionResultId; with no action there is no notice.
 */
#include <admin/NbpAdminConn.hpp>

#include <utility>

NbpAdminConn::NbpAdminConn(ResultAction action) : action_(std::move(action))
{
    enableNotification();
}

NbpAdminConn::~NbpAdminConn()
{
    detach();
}

void NbpAdminConn::dispatch(const INotificationEvent&)
{
    if (!action_)
        return;
    const int result = action_();
    notifyObservers(actionResultId, result);
}
