#include "player/LegacyDate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>

#include "player/DateTimeSource.h"

namespace {

constexpr double kHour = 3600000;
constexpr double kDay = 86400000;

// A fixed zone with an optional daylight-saving hour over a time range, and a fixed clock.
class FixedZone : public player::DateTimeSource {
public:
    explicit FixedZone(double offset, double dstFrom = 0, double dstTo = 0) : m_offset(offset), m_dstFrom(dstFrom), m_dstTo(dstTo) {}
    double localTimeZoneAdjustment(double) const override { return m_offset; }
    double daylightSavingAdjustment(double t) const override { return t >= m_dstFrom && t < m_dstTo ? kHour : 0; }
    double currentTimeMs() const override { return now; }
    double now = 1234.6;

private:
    double m_offset, m_dstFrom, m_dstTo;
};

std::string text(int kind, double t, const player::DateTimeSource& zone)
{
    player::SkellanString out;
    player::formatDate(out, kind, t, zone);
    return out.text() ? out.text() : "";
}

double call(int id, double& stored, std::initializer_list<double> arguments, int version = 8,
            const player::DateTimeSource& zone = FixedZone(0))
{
    player::DateResult result = player::callDateMethod(id, stored, arguments.begin(), static_cast<int>(arguments.size()), version, zone);
    EXPECT_EQ(result.kind, player::DateResult::kNumber) << id;
    return result.number;
}

}  // namespace

TEST(LegacyDate, CalendarPieces)
{
    EXPECT_EQ(player::yearFromTime(0), 1970);
    EXPECT_EQ(player::yearFromTime(-1), 1969);
    EXPECT_EQ(player::yearFromTime(951782400000.0), 2000);
    EXPECT_EQ(player::monthFromTime(951782400000.0), 1);
    EXPECT_EQ(player::dateFromTime(951782400000.0), 29);
    EXPECT_EQ(player::makeDay(2000, 14, 1), player::makeDay(2001, 2, 1));
    EXPECT_EQ(player::makeDay(2000, -1, 31), player::makeDay(1999, 11, 31));
    EXPECT_TRUE(std::isnan(player::makeDay(2000, std::nan(""), 1)));
    EXPECT_EQ(player::makeTime(1.9, 2.9, 3.9, 4.9), kHour + 2 * 60000 + 3000 + 4);
    EXPECT_TRUE(std::isnan(player::timeClip(8.64e15 + 1)));
    EXPECT_EQ(player::timeClip(-0.0), 0);
    EXPECT_FALSE(std::signbit(player::timeClip(-0.0)));
    EXPECT_EQ(player::timeClip(-1.5), -1);
}

TEST(LegacyDate, TwoDigitYearsBelong100To1900s)
{
    double ninetyNine[] = {99, 0};
    double hundred[] = {100, 0};
    EXPECT_EQ(player::yearFromTime(player::makeDateFromArgs(ninetyNine, 2)), 1999);
    EXPECT_EQ(player::yearFromTime(player::makeDateFromArgs(hundred, 2)), 100);
}

TEST(LegacyDate, Formats)
{
    FixedZone eastOneHour(kHour);
    EXPECT_EQ(text(3, 0, eastOneHour), "Thu Jan 1 01:00:00 GMT+0100 1970");
    FixedZone westHalf(-5.5 * kHour);
    EXPECT_EQ(text(3, 0, westHalf), "Wed Dec 31 18:30:00 GMT-0530 1969");
    double t = player::makeDateFromArgs(std::array<double, 6>{2024, 1, 29, 13, 5, 9}.data(), 6);
    EXPECT_EQ(text(0, t, eastOneHour), "2024-02-29-13-05-09");
    EXPECT_EQ(text(1, t, eastOneHour), "2024-02-29");
    EXPECT_EQ(text(2, t, eastOneHour), "13:05:09");
    EXPECT_EQ(text(4, t, eastOneHour), "");
    EXPECT_EQ(text(3, std::nan(""), eastOneHour), "Invalid Date");
    FixedZone summer(kHour, 0, 10 * kHour);
    EXPECT_EQ(text(3, 0, summer), "Thu Jan 1 02:00:00 GMT+0200 1970");
}

TEST(LegacyDate, HoursRoundHalfAMillisecond)
{
    double stored = kHour - 0.4;
    EXPECT_EQ(call(133, stored, {}), 1);
    EXPECT_EQ(call(134, stored, {}), 59);
}

TEST(LegacyDate, SetMonthKeepsTheDateInsideTheNewMonthFromVersion7)
{
    double march31[] = {2021, 2, 31};
    for (auto [version, month, date] : {std::tuple{7, 3, 30}, {6, 4, 1}}) {
        double stored = player::makeDateFromArgs(march31, 3);
        call(128 + 10, stored, {3}, version);
        EXPECT_EQ(player::monthFromTime(stored), month) << version;
        EXPECT_EQ(player::dateFromTime(stored), date) << version;
    }
}

TEST(LegacyDate, GettersAndSettersOnLocalAndUtcTime)
{
    FixedZone zone(2 * kHour);
    double stored = 0;
    EXPECT_EQ(call(5, stored, {}, 8, zone), 2);
    EXPECT_EQ(call(133, stored, {}, 8, zone), 0);
    EXPECT_EQ(call(4, stored, {}, 8, zone), 4);
    EXPECT_EQ(call(1, stored, {}, 8, zone), 70);
    EXPECT_EQ(call(18, stored, {}, 8, zone), -120);
    EXPECT_EQ(call(12, stored, {5, 30}, 8, zone), 3 * kHour + 30 * 60000);
    EXPECT_EQ(call(16, stored, {}, 8, zone), 3 * kHour + 30 * 60000);
    EXPECT_EQ(call(141, stored, {std::nan(""), 1e20}, 8, zone), 3 * kHour + 2147483647000.0);
    call(17, stored, {1e16}, 8, zone);
    EXPECT_TRUE(std::isnan(stored));
    EXPECT_TRUE(std::isnan(call(0, stored, {}, 8, zone)));
    EXPECT_TRUE(std::isnan(call(9, stored, {2000}, 8, zone)));

    stored = 0;
    EXPECT_EQ(call(148, stored, {5, 0, 1}, 8, zone), player::makeDay(1905, 0, 1) * kDay);
    EXPECT_EQ(call(137, stored, {5, 0, 1}, 8, zone), player::makeDay(5, 0, 1) * kDay);
    stored = 12.7;
    EXPECT_EQ(call(60, stored, {}, 8, zone), 12);
}

TEST(LegacyDate, NegativeTimesKeepTheirRemainderBeforeVersion8)
{
    double stored = -kHour;
    call(139, stored, {2}, 8);
    EXPECT_EQ(stored, player::makeDay(1969, 11, 2) * kDay + kDay - kHour);
    stored = -kHour;
    call(139, stored, {2}, 7);
    EXPECT_EQ(stored, player::makeDay(1969, 11, 2) * kDay - kHour);
}

TEST(LegacyDate, ConstructorAndFunctions)
{
    FixedZone zone(kHour);
    EXPECT_EQ(player::constructDateTime(nullptr, 0, 8, zone), 1235);
    EXPECT_EQ(player::constructDateTime(nullptr, 0, 7, zone), 1234.6);
    double single[] = {1e300};
    EXPECT_EQ(player::constructDateTime(single, 1, 8, zone), 1e300);
    double local[] = {1970, 0, 1, 1};
    EXPECT_EQ(player::constructDateTime(local, 4, 8, zone), 0);

    double stored = 0;
    double one[] = {2000};
    EXPECT_EQ(player::callDateMethod(257, stored, one, 1, 8, zone).kind, player::DateResult::kNone);
    double two[] = {2000, 1};
    player::DateResult utc = player::callDateMethod(257, stored, two, 2, 8, zone);
    EXPECT_EQ(utc.number, player::makeDay(2000, 1, 1) * kDay);
    player::DateResult now = player::callDateMethod(256, stored, nullptr, 0, 8, zone);
    EXPECT_STREQ(now.text.text(), "Thu Jan 1 01:00:01 GMT+0100 1970");
    player::DateResult asText = player::callDateMethod(19, stored, nullptr, 0, 8, zone);
    EXPECT_STREQ(asText.text.text(), "Thu Jan 1 01:00:00 GMT+0100 1970");
}

TEST(LegacyDate, SystemZoneIsConsistent)
{
    const auto& zone = player::DateTimeSource::system();
    double t = 1.7e12;
    EXPECT_EQ(player::utcFromLocal(player::localTime(t, zone), zone), t);
    EXPECT_GT(zone.currentTimeMs(), 1.7e12);
}
