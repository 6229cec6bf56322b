/*
 * Formats the time taken at construction as local time with strftime under the C locale; any
 * failure gives an empty string.
 */
#include <plinth/datetime.hpp>

#include <locale.h>

CalendarTime::CalendarTime() : seconds_(std::time(nullptr)) {}

IString CalendarTime::asString(const char* format) const
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (format == nullptr)
        return IString("");
    struct tm local
    {
    };
    if (localtime_r(&seconds_, &local) == nullptr)
        return IString("");
    char out[200];
    const size_t n = strftime_l(out, sizeof out, format, &local, c);
    if (n == 0)
        return IString("");
    // n + 1 keeps the zero strftime wrote.
    return IString(IString0(IBuffer0(out, uint32_t(n + 1))));
}
