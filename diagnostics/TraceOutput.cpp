#include "diagnostics/TraceOutput.h"

#include <string>

namespace diag {

void traceLine(TraceSinks& sinks, std::string_view line)
{
    if (sinks.logOutputEnabled())
        sinks.writeLog(std::string(line) + "\n");
    sinks.sendTelemetryValue(".trace", line);
    sinks.sendDebuggerTrace(line);
}

}  // namespace diag
