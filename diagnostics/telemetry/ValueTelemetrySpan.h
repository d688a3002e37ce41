#pragma once

#include "diagnostics/telemetry/Telemetry.h"

namespace diag {

// A timed scope whose record also carries a text. Name and text are not copied.
class ValueTelemetrySpan
{
public:
    ValueTelemetrySpan(Telemetry* telemetry, const char* name, const char* value, bool force = false)
        : force_(force), name_(name), value_(value), telemetry_(telemetry && telemetry->spansLive() ? telemetry : nullptr)
    {
        if (telemetry_)
            beginTime_ = telemetry_->beginSpan();
    }
    virtual ~ValueTelemetrySpan()
    {
        if (telemetry_)
            telemetry_->endSpanValue(name_, beginTime_, value_, force_);
    }
    ValueTelemetrySpan(const ValueTelemetrySpan&) = delete;
    ValueTelemetrySpan& operator=(const ValueTelemetrySpan&) = delete;

private:
    bool force_;
    const char* name_;
    const char* value_;
    uint64_t beginTime_ = 0;
    Telemetry* telemetry_;
};

} // namespace diag
