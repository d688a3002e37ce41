#pragma once

#include <sys/types.h>

#include <string>

namespace platform::host::testing {

// Whether the program is on the PATH.
bool onPath(const std::string& program);

// A virtual X server (Xvfb) for a test's life, on the display number it picks; its output goes to
// the log file given, else nowhere.
class VirtualDisplay
{
public:
    // screen: WIDTHxHEIGHTxDEPTH.
    explicit VirtualDisplay(const std::string& screen, const std::string& logPath = std::string());
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

} // namespace platform::host::testing
