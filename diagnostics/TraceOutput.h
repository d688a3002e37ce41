#pragma once

#include <string_view>

namespace diag {

// Where the player's trace lines go.
class TraceSinks {
public:
    virtual ~TraceSinks() = default;
    // The player configuration turns on "ErrorReportingEnable" or "TraceOutputFileEnable".
    virtual bool logOutputEnabled() const = 0;
    virtual void writeLog(std::string_view text) = 0;
    // Silent while telemetry is not connected.
    virtual void sendTelemetryValue(std::string_view metric, std::string_view text) = 0;
    // The debugger session's trace message; silent without a debugger.
    virtual void sendDebuggerTrace(std::string_view line) = 0;
};

// One completed trace line: to the log when enabled, as the telemetry value ".trace", and to
// the debugger session.
void traceLine(TraceSinks& sinks, std::string_view line);

}  // namespace diag
