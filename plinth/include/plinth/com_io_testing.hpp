// For tests: the exclusive mode of real ports, shown on pseudo-terminals.
#pragma once

namespace com_testing
{
// The requests for the kernel's exclusive mode that com_open makes (TIOCEXCL)
// and com_close undoes (TIOCNXCL) go to `call` in place of ioctl; with
// `ptyAsPort` a pseudo-terminal is held as a real port is. A null call and
// false restore the ordinary way. Not for use while ports open or close.
using ExclusiveCall = int (*)(int fd, unsigned long request);
void setExclusiveSeam(ExclusiveCall call, bool ptyAsPort);
} // namespace com_testing
