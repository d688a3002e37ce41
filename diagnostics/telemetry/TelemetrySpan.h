#pragma once

#include "diagnostics/telemetry/Telemetry.h"

namespace diag {

// A timed scope on the caller's stack. The name is not copied: callers pass constants. With no
// telemetry, or one that is not connected when the scope begins, the scope costs a test and
// nothing is sent.
class TelemetrySpan
{
public:
    TelemetrySpan(Telemetry* telemetry, const char* name, bool force = false)
        : force_(force), name_(name), telemetry_(telemetry && telemetry->spansLive() ? telemetry : nullptr)
    {
        if (telemetry_)
            beginTime_ = telemetry_->beginSpan();
    }
    virtual ~TelemetrySpan()
    {
        if (telemetry_)
            telemetry_->endSpan(name_, beginTime_, force_);
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    bool force_;
    const char* name_;
    uint64_t beginTime_ = 0;
    Telemetry* telemetry_;
};

} // namespace diag
