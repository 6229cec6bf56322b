#pragma once

#include <parts/MemberDispatch.hpp>

#include <parts/MemberConnection.hpp>

#include <parts/IStandardNotifier.hpp>

#include <memory>

class KT840Base;
class Main;

class MainImpl;

// The connection of the application part: runs one member of MainImpl.
using MainConn = MemberConnection<MainImpl>;

// The implementation of the application part: creates the main frame once.
class MainImpl : public IStandardNotifier, public MemberDispatch<MainImpl>
{
public:
    MainImpl();
    ~MainImpl() override;

    void attachPart(Main& main);
    // The main frame, created on first use.
    KT840Base& kT840Base();

private:
    void buildSubparts(Main& main);
    void createKT840Base();
    void ready(const INotificationEvent&);

    std::unique_ptr<MainConn> readyConn_;
    Main* main_ = nullptr;
    unsigned long partId_ = 0;
    KT840Base* frame_ = nullptr;
};
