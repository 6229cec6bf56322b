// Formatting helpers for diagnostics.
#pragma once
#include <plinth/istring.hpp>

#include <cstdint>

// The bytes as upper-case hexadecimal pairs, each followed by a blank, for as
// long as the text stays below size - 4 characters. Returns the buffer.
char* hex_dump(const void* bytes, uint32_t count, char* buffer, uint32_t size);
// The same, breaking the line with a line feed and indent blanks before every
// bytesPerLine bytes after the first (0: no breaks); the limit is
// size - indent - 4. A size too small for the indent gives an empty text.
char* hex_dump(const void* bytes, uint32_t count, char* buffer, uint32_t size,
               uint32_t bytesPerLine, uint32_t indent);

// The first 100 characters as pairs separated by blanks; an odd last one is dropped.
IString byte_split(const IString& text);
