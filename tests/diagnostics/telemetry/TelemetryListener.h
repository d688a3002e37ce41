#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace diag::testing {

// The tests' profiling listener (telemetry_listener.py) on 127.0.0.1 at a free port: what the
// runtime sends comes back as JSON lines, and requests go out on command. Stopped on destruction.
class TelemetryListener
{
public:
    TelemetryListener();
    ~TelemetryListener();
    TelemetryListener(const TelemetryListener&) = delete;
    TelemetryListener& operator=(const TelemetryListener&) = delete;

    uint16_t port() const { return port_; }
    // One JSON command line.
    void command(const std::string& json);
    // Calls idle between reads (the player thread's servicing) until a line satisfies the test;
    // the lines read on the way are kept in lines(). Empty when none came in time.
    std::string waitFor(const std::function<bool(const std::string&)>& test, const std::function<void()>& idle,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    const std::vector<std::string>& lines() const { return lines_; }

private:
    bool readLine(std::string* line, int timeoutMs);

    pid_t pid_ = -1;
    int toListener_ = -1;
    int fromListener_ = -1;
    uint16_t port_ = 0;
    std::string pending_;
    std::vector<std::string> lines_;
};

// The text of a JSON field in a line: a string's contents or a number, true, false, null as
// written. Empty when the field is missing. The first occurrence counts.
std::string jsonField(const std::string& line, const std::string& name);

} // namespace diag::testing
