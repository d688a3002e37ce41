#include "player/DateTimeSource.h"

#include <cmath>
#include <ctime>

namespace player {

namespace {

constexpr double kMillisecondsPerHour = 3600000;
constexpr double kMaxTimeValue = 8.64e15;

class SystemDateTimeSource : public DateTimeSource {
public:
    double localTimeZoneAdjustment(double t) const override
    {
        tm local{};
        if (!localAt(t, local))
            return 0;
        return static_cast<double>(local.tm_gmtoff) * 1000 - (local.tm_isdst > 0 ? kMillisecondsPerHour : 0);
    }
    double daylightSavingAdjustment(double t) const override
    {
        tm local{};
        return localAt(t, local) && local.tm_isdst > 0 ? kMillisecondsPerHour : 0;
    }
    double currentTimeMs() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    static bool localAt(double t, tm& local)
    {
        if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue)
            return false;
        time_t seconds = static_cast<time_t>(std::floor(t / 1000));
        return localtime_r(&seconds, &local) != nullptr;
    }
};

}  // namespace

const DateTimeSource& DateTimeSource::system()
{
    static const SystemDateTimeSource source;
    return source;
}

}  // namespace player
