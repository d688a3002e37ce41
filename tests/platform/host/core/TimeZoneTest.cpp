#include "platform/host/core/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace platform::host {
namespace {

// python3's zoneinfo: "standard offset ms, daylight ms" per day of 2014 at 12:00 UTC, plus the
// hours around both switches.
std::string referenceOffsets(const char* zone)
{
    std::string command = std::string("python3 -c '\n"
                                      "import datetime, zoneinfo\n"
                                      "z = zoneinfo.ZoneInfo(\"") + zone + "\")\n"
                                      "t = datetime.datetime(2014, 1, 1, 12, tzinfo=datetime.timezone.utc)\n"
                                      "for step in range(365 * 24):\n"
                                      "    a = (t + datetime.timedelta(hours=step)).astimezone(z)\n"
                                      "    dst = a.dst().total_seconds() * 1000\n"
                                      "    print(int(a.utcoffset().total_seconds() * 1000 - dst), int(dst))\n"
                                      "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, count);
        pclose(pipe);
    }
    return out;
}

TEST(TimeZone, OffsetsEqualPythonZoneinfoOverAYear)
{
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        std::string expected = referenceOffsets(zone);
        if (expected.empty())
            GTEST_SKIP() << "python3 zoneinfo is not available";
        setenv("TZ", zone, 1);
        tzset();
        std::string actual;
        const double start = 1388577600000.0; // 2014-01-01T12:00:00Z
        for (int step = 0; step < 365 * 24; ++step) {
            double at = start + step * 3600000.0;
            actual += std::to_string(int64_t(TimeZone::standardOffsetMs(at))) + " "
                + std::to_string(int64_t(TimeZone::daylightSavingOffsetMs(at))) + "\n";
        }
        EXPECT_EQ(actual, expected) << zone;
    }
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace platform::host
