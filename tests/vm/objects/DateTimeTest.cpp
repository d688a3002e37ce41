#include "vm/objects/DateTime.h"
#include "vm/objects/NumberParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using vm::DateTime;

namespace {

// Runs each test in a real zone of the system's time-zone database.
class DateTimeTest : public ::testing::Test {
protected:
    void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    void SetUp() override
    {
        const char* old = getenv("TZ");
        hadZone = old != nullptr;
        if (old)
            savedZone = old;
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static double utc(double y, double mo, double d, double h = 0, double mi = 0, double s = 0)
    {
        return DateTime::fromComponents(false, y, mo, d, h, mi, s, 0);
    }
    static std::string format(double t, int32_t type)
    {
        char16_t units[DateTime::kFormatBufferSize];
        int32_t n = DateTime::format(t, type, units);
        return std::string(units, units + n);
    }
    static double parse(const char* text)
    {
        return DateTime::parse(vm::NumberText::latin1(text, int32_t(strlen(text))));
    }

    bool hadZone = false;
    std::string savedZone;
};

constexpr double kHour = 3600000;

TEST_F(DateTimeTest, ComponentsInLocalTimeAndUtc)
{
    useZone("Europe/Berlin");
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 0, 1, 0, 0, 0, 0), utc(2013, 11, 31, 23));
    EXPECT_EQ(DateTime::getField(DateTime::fromComponents(true, 99, 0, 1, 0, 0, 0, 0), 8), 1999);
    EXPECT_EQ(DateTime::yearFromTime(DateTime::fromComponents(false, -1, 0, 1, 0, 0, 0, 0)), 1899);
    EXPECT_EQ(utc(1970, 0, 1), 0);
    EXPECT_EQ(utc(2000, 1, 29, 12), 951825600000.0);
    // Month overflow carries into the year.
    EXPECT_EQ(utc(2013, 12, 1), utc(2014, 0, 1));
    EXPECT_EQ(utc(2014, -1, 1), utc(2013, 11, 1));

    useZone("America/New_York");
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 0, 1, 0, 0, 0, 0), utc(2014, 0, 1, 5));
}

TEST_F(DateTimeTest, FieldsRoundTripAcrossYearsAndSigns)
{
    useZone("UTC");
    const double times[] = {0, -1, 951825600000.0, -62198755200000.0, 8.64e15, -8.64e15, 1e12 + 123};
    for (double t : times) {
        double y = DateTime::getField(t, 0);
        double rebuilt = DateTime::makeDate(
            DateTime::makeDay(y, DateTime::getField(t, 1), DateTime::getField(t, 2)),
            DateTime::makeTime(DateTime::getField(t, 4), DateTime::getField(t, 5), DateTime::getField(t, 6),
                               DateTime::getField(t, 7)));
        EXPECT_EQ(rebuilt, t) << t;
    }
    EXPECT_EQ(DateTime::getField(-1, 7), 999);
    EXPECT_EQ(DateTime::getField(0, 3), 4); // Thursday
    EXPECT_EQ(DateTime::getField(0, 18), 0);
    EXPECT_TRUE(std::isnan(DateTime::getField(std::nan(""), 0)));
}

TEST_F(DateTimeTest, TimeClipAndInvalidValues)
{
    EXPECT_TRUE(std::isnan(DateTime::timeClip(std::nan(""))));
    EXPECT_TRUE(std::isnan(DateTime::timeClip(8.64e15 + 1)));
    EXPECT_TRUE(std::isnan(DateTime::timeClip(INFINITY)));
    EXPECT_FALSE(std::signbit(DateTime::timeClip(-0.0)));
    EXPECT_EQ(DateTime::timeClip(1.9), 1);
    // The component path has no TimeClip.
    double far = DateTime::fromComponents(false, 276000, 0, 1, 0, 0, 0, 0);
    EXPECT_FALSE(std::isnan(far));
    EXPECT_GT(far, 8.64e15);
    EXPECT_EQ(format(std::nan(""), 0), "Invalid Date");
    // A year beyond any integer type is written as a number.
    std::string huge = format(DateTime::fromComponents(false, 1e19, 0, 1, 0, 0, 0, 0), 6);
    EXPECT_NE(huge.find(" 10000000000000000000 UTC"), std::string::npos) << huge;
    EXPECT_EQ(format(0, 7), "");
}

TEST_F(DateTimeTest, Setters)
{
    useZone("Europe/Berlin");
    const double nan = std::nan("");
    double month = 5;
    EXPECT_TRUE(std::isnan(DateTime::setFields(nan, 2, &month, 1)));
    double year = 2020;
    EXPECT_EQ(DateTime::setFields(nan, 1, &year, 1), DateTime::fromComponents(true, 2020, 0, 1, 0, 0, 0, 0));

    double t = utc(2014, 0, 4, 11, 30);
    EXPECT_TRUE(std::isnan(DateTime::setFields(t, 4, &nan, 1)));
    EXPECT_EQ(DateTime::setFields(t, 4, nullptr, 0), t);
    double hoursMinutes[] = {1, 2};
    EXPECT_EQ(DateTime::setFields(t, 4, hoursMinutes, 2), utc(2014, 0, 4, 0, 2)); // 01:02 local
    EXPECT_EQ(DateTime::setFields(t, -4, hoursMinutes, 2), utc(2014, 0, 4, 1, 2));
    double date = 31;
    EXPECT_EQ(DateTime::setFields(t, -3, &date, 1), utc(2014, 0, 31, 11, 30));
    double tooMany[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(DateTime::setFields(t, -6, tooMany, 5), utc(2014, 0, 4, 11, 30, 1) + 2);
}

TEST_F(DateTimeTest, TextFormsInTwoZones)
{
    double t = utc(2014, 0, 4, 11, 30);
    useZone("Europe/Berlin");
    EXPECT_EQ(format(t, 0), "Sat Jan 4 12:30:00 GMT+0100 2014");
    EXPECT_EQ(format(t, 1), "Sat Jan 4 2014");
    EXPECT_EQ(format(t, 2), "12:30:00 GMT+0100");
    EXPECT_EQ(format(t, 3), "Sat Jan 4 2014 12:30:00 PM");
    EXPECT_EQ(format(t, 4), "Sat Jan 4 2014");
    EXPECT_EQ(format(t, 5), "12:30:00 PM");
    EXPECT_EQ(format(t, 6), "Sat Jan 4 11:30:00 2014 UTC");
    EXPECT_EQ(DateTime::getField(t, 16), -60);

    useZone("America/New_York");
    EXPECT_EQ(format(t, 0), "Sat Jan 4 06:30:00 GMT-0500 2014");
    EXPECT_EQ(format(t, 5), "06:30:00 AM");
    EXPECT_EQ(format(utc(2014, 0, 4, 5), 3), "Sat Jan 4 2014 12:00:00 AM");
    EXPECT_EQ(DateTime::localOffsetMinutes(t), 300);

    useZone("Asia/Kolkata");
    EXPECT_EQ(format(t, 2), "17:00:00 GMT+0530");
}

TEST_F(DateTimeTest, DaylightSavingChanges)
{
    useZone("Europe/Berlin");
    double summer = utc(2014, 6, 4, 10);
    EXPECT_EQ(format(summer, 0), "Fri Jul 4 12:00:00 GMT+0200 2014");
    EXPECT_EQ(DateTime::getField(summer, 16), -120);
    // 2014-03-30: clocks go from 02:00 to 03:00 local (01:00 UTC).
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 2, 30, 1, 59, 0, 0), utc(2014, 2, 30, 0, 59));
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 2, 30, 2, 30, 0, 0), utc(2014, 2, 30, 1, 30));
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 2, 30, 3, 30, 0, 0), utc(2014, 2, 30, 1, 30));
    EXPECT_EQ(format(utc(2014, 2, 30, 0, 59), 2), "01:59:00 GMT+0100");
    EXPECT_EQ(format(utc(2014, 2, 30, 1, 0), 2), "03:00:00 GMT+0200");
    // 2014-10-26: 03:00 CEST falls back to 02:00 CET; the repeated hour is read as standard time.
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 9, 26, 2, 30, 0, 0), utc(2014, 9, 26, 1, 30));
    double hour = 12;
    EXPECT_EQ(DateTime::setFields(utc(2014, 2, 29, 12), 4, &hour, 1), utc(2014, 2, 29, 11));
    double date = 30;
    EXPECT_EQ(DateTime::setFields(utc(2014, 2, 29, 11), 3, &date, 1), utc(2014, 2, 30, 10));

    useZone("America/New_York");
    EXPECT_EQ(format(utc(2014, 6, 4, 16), 0), "Fri Jul 4 12:00:00 GMT-0400 2014");
    EXPECT_EQ(DateTime::fromComponents(true, 2014, 2, 9, 2, 30, 0, 0), utc(2014, 2, 9, 7, 30));
}

TEST_F(DateTimeTest, ParsesTheScriptTextForms)
{
    useZone("Europe/Berlin");
    EXPECT_EQ(parse("Sat Jan 4 12:30:00 GMT+0100 2014"), utc(2014, 0, 4, 11, 30));
    EXPECT_EQ(parse("Sat Jan 4 12:30:00 GMT-0500 2014"), utc(2014, 0, 4, 17, 30));
    EXPECT_EQ(parse("Sat Jan 4 12:30:00 GMT 2014"), utc(2014, 0, 4, 11, 30));
    EXPECT_EQ(parse("Sat Jan 4 11:30:00 2014 UTC"), utc(2014, 0, 4, 11, 30));
    EXPECT_EQ(parse("Jan 4 2014 UTC+2"), utc(2014, 0, 3, 22));
    double midnight = DateTime::fromComponents(true, 2014, 0, 4, 0, 0, 0, 0);
    EXPECT_EQ(parse("1/4/2014"), midnight);
    EXPECT_EQ(parse("2014/1/4"), midnight);
    EXPECT_EQ(parse("Jan 4 2014"), midnight);
    EXPECT_EQ(parse("Jan 4, 2014"), midnight);
    EXPECT_EQ(parse("1/4/14"), DateTime::fromComponents(true, 1914, 0, 4, 0, 0, 0, 0));
    EXPECT_EQ(parse("Jan 4 2014 1:05 PM"), DateTime::fromComponents(true, 2014, 0, 4, 13, 5, 0, 0));
    EXPECT_EQ(parse("Jan 4 2014 12:05 AM"), DateTime::fromComponents(true, 2014, 0, 4, 0, 5, 0, 0));
    EXPECT_EQ(parse("Jul 4 2014 12:00:00"), utc(2014, 6, 4, 10));

    const char* invalid[] = {
        "", "Jan 2014", "hello", "Jan 4 2014 X", "January 4 2014", "jan 4 2014", "2014-01-04",
        "Jan 4 2014 2015", "Jan 4 2014 13:00 PM", "Jan 4 2014 PM", "1:2:3:4 Jan 4 2014",
        "Jan 4 2014 GMT+1 GMT+2", "4 5 Jan 2014", "Jan 4 2014 #",
    };
    for (const char* text : invalid)
        EXPECT_TRUE(std::isnan(parse(text))) << text;
    // The parsed text forms of toString round-trip.
    double t = utc(2014, 6, 4, 10, 11, 12);
    std::string text = format(t, 0);
    EXPECT_EQ(parse(text.c_str()), t);
}

} // namespace
