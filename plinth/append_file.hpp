// Appends bytes to a file (created when absent) in one piece.
#pragma once
#include <cstddef>

namespace plinth_detail
{
// False when the file cannot be opened or not every byte was written.
bool append_file(const char* name, const void* bytes, size_t count);
} // namespace plinth_detail
