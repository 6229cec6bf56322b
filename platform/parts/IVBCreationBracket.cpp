/*
 * Counts open brackets per thread and runs each bracket's connect step at most once, when it
 * closes.
 */
#include <parts/IVBCreationBracket.hpp>

#include <exception>
#include <utility>

namespace
{
thread_local int openBrackets = 0;
}

IVBCreationBracket::IVBCreationBracket(Step connectStep)
    : step_(std::move(connectStep)), uncaught_(std::uncaught_exceptions())
{
    ++openBrackets;
}

IVBCreationBracket::~IVBCreationBracket() noexcept(false)
{
    if (!open_)
        return;
    // More uncaught exceptions than at construction means the scope is being left by an exception,
    // so the step is dropped.
    if (std::uncaught_exceptions() > uncaught_)
    {
        open_ = false;
        --openBrackets;
        return;
    }
    close();
}

void IVBCreationBracket::close()
{
    if (!open_)
        return;
    open_ = false;
    --openBrackets;
    // open_ is already false and the step is moved out, so a step that calls close again does
    // nothing.
    Step step = std::move(step_);
    if (step)
        step();
}

int IVBCreationBracket::depth()
{
    return openBrackets;
}
