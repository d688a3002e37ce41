#include "platform/host/core/TimeZone.h"

#include <cmath>
#include <ctime>

namespace platform::host {

namespace {

constexpr double kMsPerHour = 3600000;
// Beyond the script dates' range localtime answers nothing useful.
constexpr double kMaxTimeMs = 8.64e15;

bool localAt(double timeMs, tm& local)
{
    if (!std::isfinite(timeMs) || std::fabs(timeMs) > kMaxTimeMs)
        return false;
    time_t seconds = time_t(std::floor(timeMs / 1000));
    return localtime_r(&seconds, &local) != nullptr;
}

} // namespace

double TimeZone::daylightSavingOffsetMs(double timeMs)
{
    tm local{};
    return localAt(timeMs, local) && local.tm_isdst > 0 ? kMsPerHour : 0;
}

double TimeZone::standardOffsetMs(double timeMs)
{
    tm local{};
    if (!localAt(timeMs, local))
        return 0;
    return double(local.tm_gmtoff) * 1000 - (local.tm_isdst > 0 ? kMsPerHour : 0);
}

} // namespace platform::host
