/*
 * Tests the plinth date and time classes. The current date, time and timestamp must have the
 * expected shape, and fixed timestamps must render to known text, including values past the 32-bit
 * signed limit. Results longer than the formatting buffer must come back empty. UtcZone sets the
 * process time zone to UTC for one scope and restores the previous setting afterwards, so the
 * expected texts do not depend on the machine's zone.
 */
#include <plinth/datetime.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
// Local time is UTC for the scope.
class UtcZone
{
public:
    UtcZone()
    {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_)
            old_ = tz;
        // The overwrite flag 1 replaces any existing TZ, and tzset makes the C library read it
        // again; without tzset, local time conversions could keep the old zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

bool allDigits(const std::string& s)
{
    return s.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

TEST(DateTime, CurrentTimeFormats)
{
    const std::string date = IDate::today().asString("%Y%m%d").text();
    EXPECT_EQ(date.size(), 8u);
    EXPECT_TRUE(allDigits(date));
    const std::string time = ITime::now().asString("%H:%M:%S").text();
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    // The timestamp is taken between two calls to time, so it must fall between their values even
    // if a second ticks over.
    const time_t before = std::time(nullptr);
    const ITimeStamp stamp = ITimeStamp::currentTimeStamp();
    EXPECT_GE(stamp.value(), before);
    EXPECT_LE(stamp.value(), std::time(nullptr));
}

TEST(DateTime, FixedTimesIncludingAfter2038)
{
    UtcZone utc;
    struct Case
    {
        time_t t;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {0, "%Y%m%d %H:%M:%S", "19700101 00:00:00"},
        {2147483647, "%Y%m%d %H:%M:%S", "20380119 03:14:07"},
        {2147483648LL, "%Y%m%d %H:%M:%S", "20380119 03:14:08"},
        {4102444800LL, "%d.%m.%Y", "01.01.2100"},
        {951782400, "%a %b", "Tue Feb"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ITimeStamp(c.t).asString(c.format).text(), c.text) << c.t;
    const IDate copy = IDate(4102444800LL);
    IDate other = copy;
    EXPECT_EQ(other.value(), 4102444800LL);
}

TEST(DateTime, LongResultsGiveEmptyText)
{
    const ITime t(0);
    // 199 produced characters still fit, while 200 give an empty text of length 0.
    const std::string fits(199, 'x');
    const std::string over(200, 'x');
    EXPECT_EQ(std::string(t.asString(fits.c_str()).text()), fits);
    EXPECT_EQ(t.asString(over.c_str()).length(), 0u);
    EXPECT_STREQ(t.asString(over.c_str()).text(), "");
    // Directives count by what they produce.
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "%Y%m%d"; // 240 characters
    EXPECT_EQ(t.asString(many.c_str()).length(), 0u);
}
