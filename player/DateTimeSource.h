#pragma once

namespace player {

// The platform's clock and time-zone rules as the first-generation Date reads them. All values
// are milliseconds.
class DateTimeSource {
public:
    virtual ~DateTimeSource() = default;
    // The standard (non-daylight-saving) offset of local time from UTC at time t.
    virtual double localTimeZoneAdjustment(double t) const = 0;
    // The daylight-saving addition in effect at time t.
    virtual double daylightSavingAdjustment(double t) const = 0;
    virtual double currentTimeMs() const = 0;

    // The process's own clock and zone.
    static const DateTimeSource& system();
};

}  // namespace player
