#pragma once

#include "platform/host/core/Container.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/core/ScriptContainer.h"

#include <memory>

namespace platform::host {

class ManualClock;

// The running host: installs the configuration's clock, device profile and container as the
// process-wide ones while it lives. One at a time.
class Host
{
public:
    explicit Host(const HostConfig& config);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostConfig& config() const { return config_; }
    // Null when the host runs on the system clock.
    ManualClock* manualClock() const { return manualClock_.get(); }
    const Container& container() const { return container_; }
    // The script container the player is embedded in (--script-container), or null.
    ScriptContainer* scriptContainer() const { return scriptContainer_.get(); }

    // The running host, or null.
    static const Host* current();

private:
    HostConfig config_;
    std::unique_ptr<ManualClock> manualClock_;
    Container container_;
    std::unique_ptr<ScriptContainer> scriptContainer_;
};

} // namespace platform::host
