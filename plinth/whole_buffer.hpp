// A byte buffer that holds all it was given, or an exception: an IBuffer0
// without room is left short, which must never pass for the data.
#pragma once
#include <plinth/ibuffer0.hpp>

#include <cstdint>
#include <new>

namespace plinth_detail
{
inline IBuffer0 whole_buffer(const void* data, uint32_t count)
{
    IBuffer0 b(data, count);
    if (b.dataSize() != count)
        throw std::bad_alloc();
    return b;
}
} // namespace plinth_detail
