// Hash codes of texts: the first 16 bytes of the RIPEMD-160 digest of the
// text's bytes (up to the terminating zero), as bytes or as text in eight
// dash-separated groups of four lower-case hexadecimal digits.
#pragma once
#include <cstdint>

extern "C"
{

    // Loads the five initial RIPEMD-160 chaining values.
    void MDinit(std::uint32_t state[5]);

    // Writes the 16-byte hash code of text to code.
    void get_bin_hashcode(const char* text, unsigned char* code);

    // Writes the hash code as "xxxx-xxxx-xxxx-xxxx-xxxx-xxxx-xxxx-xxxx" and a zero
    // byte into buffer, which holds at least 40 characters; returns buffer.
    char* get_chr_hashcode(const char* text, char* buffer);

} // extern "C"
