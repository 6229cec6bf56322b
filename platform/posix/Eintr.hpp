// A system call that a signal may interrupt, called again until it is not.
// Header-only: Plinth20_, VrTools, the model and the test fixtures include it
// without linking anything new. Hidden, so no shared library exports it.
#pragma once
#include <cerrno>

#pragma GCC visibility push(hidden)
namespace kt_posix
{

// Runs `call` (a system call returning -1 and setting errno on failure) until
// it does not fail with EINTR; its last result. Work that must be redone
// after a signal, such as the time left to a deadline, belongs in `call`.
template <class Call> auto retryEintr(Call&& call) -> decltype(call())
{
    for (;;)
    {
        const auto r = call();
        if (!(r < 0 && errno == EINTR))
            return r;
    }
}

} // namespace kt_posix
#pragma GCC visibility pop
