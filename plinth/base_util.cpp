/*
 * Formats bytes as text: hex_dump writes two uppercase hex digits and a space per byte, with
 * optional line breaks, and byte_split puts a space between character pairs.
 */
#include <plinth/base_util.hpp>

#include <string>

namespace
{
const char hexDigits[] = "0123456789ABCDEF";
} // namespace

char* hex_dump(const void* bytes, uint32_t count, char* buffer, uint32_t size)
{
    return hex_dump(bytes, count, buffer, size, 0, 0);
}

char* hex_dump(const void* bytes, uint32_t count, char* buffer, uint32_t size,
               uint32_t bytesPerLine, uint32_t indent)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    // Signed, so that a size below indent + 4 gives a limit of nothing.
    const int64_t limit = int64_t(size) - int64_t(indent) - 4;
    const auto* in = static_cast<const unsigned char*>(bytes);
    int64_t len = 0;
    // A byte takes 3 characters and a line break 1 + indent more, so the terminator stays within
    // size; size 10, indent 0 gives limit 6 and two bytes.
    for (uint32_t i = 0; in != nullptr && i < count && len < limit; ++i)
    {
        if (i != 0 && bytesPerLine != 0 && i % bytesPerLine == 0)
        {
            buffer[len++] = '\n';
            for (uint32_t k = 0; k < indent; ++k)
                buffer[len++] = ' ';
        }
        buffer[len++] = hexDigits[in[i] >> 4];
        buffer[len++] = hexDigits[in[i] & 0x0F];
        buffer[len++] = ' ';
    }
    buffer[len] = 0;
    return buffer;
}

IString byte_split(const IString& text)
{
    // Pairs start at position 1 within the first 100 characters; an odd last character is dropped,
    // so five characters give two pairs.
    const uint32_t n = text.length() < 100 ? text.length() : 100;
    std::string out;
    for (uint32_t pos = 1; pos < n; pos += 2)
    {
        out.push_back(text[pos]);
        out.push_back(text[pos + 1]);
        out.push_back(' ');
    }
    IString result(out.c_str());
    return result.strip(' ');
}
