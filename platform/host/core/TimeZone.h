#pragma once

namespace platform::host {

// The local time zone's rules (TZ, as the host configured it) at an instant given in
// milliseconds since 1970-01-01 UTC. The one zone computation of the runtime: the VM's and the
// legacy engine's dates and the platform layer all read it.
class TimeZone
{
public:
    // The standard offset from UTC: the full offset minus any daylight-saving addition.
    static double standardOffsetMs(double timeMs);
    // 3600000 while daylight saving time is in effect, else 0.
    static double daylightSavingOffsetMs(double timeMs);
};

} // namespace platform::host
