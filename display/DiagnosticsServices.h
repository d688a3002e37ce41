#pragma once

#include <cstdint>
#include <string>

namespace display {

class ScriptPlayer;

// What the tag walker needs of the debugger and the telemetry session.
class DiagnosticsServices {
public:
    virtual ~DiagnosticsServices() = default;

    virtual void setMovieId(ScriptPlayer* movie, const uint8_t* id) = 0;
    // The player's debugger tag state: 2 undecided, 1 script version 3, 0 first generation.
    virtual int debuggerTagState() const = 0;
    virtual void setDebuggerTagState(int state) = 0;
    virtual bool debuggerAllowsPassword() const = 0;
    virtual void setDebuggerPassword(const std::string& password) = 0;
    virtual void telemetryMetric(const char* name, int value) = 0;
    virtual bool telemetryConnected() const = 0;
    virtual void telemetryError(const char* metric, const char* text) = 0;
    // A 32-byte password digest, or none.
    virtual void enableDetailedMetrics(const uint8_t* digest) = 0;
    // Whether the debugger still expects the movie's debug-information file.
    virtual bool waitingForDebugFile(ScriptPlayer* movie) const = 0;
    virtual void debugFileLoaded(ScriptPlayer* movie, const uint8_t* bytes, int32_t length) = 0;
    // A tag was handled: a connected debugger may hold the next frame until it has caught up.
    virtual void tagProcessed() = 0;
};

} // namespace display
