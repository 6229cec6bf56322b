// What the remote serial service asks of a port beyond the com_ functions.
#pragma once
#include <cstdint>

#pragma GCC visibility push(hidden)
namespace com_port
{

// The port's reads and writes that wait also watch a connection (a socket):
// once its peer has closed or reset it, or it failed (keepalive), they end
// as after com_cancel_io, and so does every later one. -1 watches none.
// 0, or EBADF for an unknown handle.
int32_t watchConnection(uint32_t handle, int socket);

} // namespace com_port
#pragma GCC visibility pop
