// Calendar times (seconds since 1970, UTC, 64-bit) taken at construction and
// formatted as local time with strftime directives.
#pragma once
#include <plinth/istring.hpp>

#include <ctime>

class CalendarTime
{
public:
    CalendarTime();
    explicit CalendarTime(time_t seconds) : seconds_(seconds) {}

    time_t value() const { return seconds_; }
    // At most 199 characters; an empty text when the result would be longer.
    IString asString(const char* format) const;

private:
    time_t seconds_;
};

class IDate : public CalendarTime
{
public:
    using CalendarTime::CalendarTime;
    static IDate today() { return IDate(); }
};

class ITime : public CalendarTime
{
public:
    using CalendarTime::CalendarTime;
    static ITime now() { return ITime(); }
};

class ITimeStamp : public CalendarTime
{
public:
    using CalendarTime::CalendarTime;
    static ITimeStamp currentTimeStamp() { return ITimeStamp(); }
};
