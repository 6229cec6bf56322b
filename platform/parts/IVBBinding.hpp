#pragma once

#include <parts/IVBBusyFlag.hpp>
#include <parts/IVBConnection.hpp>

#include <cstddef>
#include <memory>
#include <vector>

class IStandardNotifier;

// A binding: a few connections that share one busy flag. While one of its
// actions runs, a notification that reaches any of its connections is
// ignored, so a two-way binding never answers its own echo. The binding owns
// its connections; destroying it detaches them, last attached first.
class IVBBinding
{
public:
    IVBBinding() = default;
    IVBBinding(const IVBBinding&) = delete;
    IVBBinding& operator=(const IVBBinding&) = delete;
    ~IVBBinding();

    // Creates a connection with the binding's flag, attaches it to `source`
    // for `id` and returns it (for fire()).
    IVBConnection& connect(IStandardNotifier& source, INotificationId id,
                           IVBConnection::Action action);
    IVBConnection& connect(IStandardNotifier& source, INotificationId id,
                           IVBConnection::SimpleAction action);
    // Takes a connection of another class (a part's own connection class),
    // gives it the binding's flag and attaches it.
    IVBConnection& adopt(std::unique_ptr<IVBConnection> connection, IStandardNotifier& source,
                         INotificationId id);

    const IVBBusyFlag& busyFlag() const { return busy_; }
    bool isBusy() const { return busy_.isBusy(); }
    std::size_t size() const { return connections_.size(); }
    IVBConnection& connection(std::size_t index) { return *connections_.at(index); }
    // Detaches every connection, last attached first.
    void detachAll();

private:
    IVBConnection& add(std::unique_ptr<IVBConnection> connection, IStandardNotifier& source,
                       INotificationId id);

    IVBBusyFlag busy_;
    std::vector<std::unique_ptr<IVBConnection>> connections_;
};
