#pragma once

#include <cstdint>
#include <string>

namespace player {
class CTFileManager;
}

namespace diag {

// Whether and where a player reports telemetry, and what its session captures. Read from a file
// beside the application, or else from the process-wide defaults the shell filled at launch.
struct TelemetryConfig {
    static constexpr int32_t kDefaultPort = 7934;

    bool stage3DCaptureAvailable = false;
    bool stage3DCaptureActive = false;
    bool displayObjectCapture = false;
    bool samplerAvailable = false;
    bool samplerActive = false;
    bool cpuCapture = false;
    bool scriptObjectAllocationTraces = false;
    bool allGCAllocationTraces = false;
    int32_t gcAllocationTracesThreshold = 1024;
    std::string host;
    int32_t port = kDefaultPort;
    std::string password;

    bool hasHost() const { return !host.empty(); }
    // ".telemetry.cfg", else "telemetry.cfg", in the application folder; else the defaults.
    void readFiles(player::CTFileManager& files);
    // Unknown keys and null texts change nothing.
    void applySetting(const char* key, const char* value);
    // host or host:port. A rejected address leaves both as they were.
    static bool parseAddress(const std::string& text, std::string* host, int32_t* port);

    // Created with the defaults on first use.
    static TelemetryConfig& defaults();
    static bool hasDefaults();
    static void releaseDefaults();
};

} // namespace diag
