#pragma once

#include <gui/IVBMain.hpp>
#include <parts/IStandardNotifier.hpp>

#include <memory>

class MainImpl;

// The application part: when ready it creates and shows the main frame; its
// run() is the message loop, which ends when the main frame is closed.
class Main : public IVBMain, public IStandardNotifier
{
public:
    Main();
    ~Main() override;

    // Signals IVBMiscellaneousIds::readyId.
    Main& initializePart();

    MainImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<MainImpl> impl_;
};
