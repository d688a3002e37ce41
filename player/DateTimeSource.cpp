#include "player/DateTimeSource.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/TimeZone.h"

namespace player {

namespace {

class SystemDateTimeSource : public DateTimeSource {
public:
    double localTimeZoneAdjustment(double t) const override { return platform::host::TimeZone::standardOffsetMs(t); }
    double daylightSavingAdjustment(double t) const override
    {
        return platform::host::TimeZone::daylightSavingOffsetMs(t);
    }
    double currentTimeMs() const override
    {
        return static_cast<double>(platform::host::Clock::current().wallNanoseconds()) / 1e6;
    }
};

}  // namespace

const DateTimeSource& DateTimeSource::system()
{
    static const SystemDateTimeSource source;
    return source;
}

}  // namespace player
