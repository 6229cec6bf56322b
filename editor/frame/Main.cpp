/*
 * Main hands itself to MainImpl when built, so signalling ready later shows the main frame.
 */
#include <frame/Main.hpp>

#include <frame/MainImpl.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

Main::Main() : impl_(std::make_unique<MainImpl>())
{
    impl_->attachPart(*this);
}

Main::~Main()
{
    impl_.reset();
}

Main& Main::initializePart()
{
    notifyObservers(IVBMiscellaneousIds::readyId);
    return *this;
}
