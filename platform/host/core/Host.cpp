#include "platform/host/core/Host.h"

#include "platform/host/core/ManualClock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::host {

namespace {

std::atomic<const Host*> runningHost{nullptr};

Container containerFor(const HostConfig& config)
{
    if (config.containerRoot.empty())
        return Container::makeTemporary();
    return Container(config.containerRoot);
}

} // namespace

Host::Host(const HostConfig& config) : config_(config), container_(containerFor(config))
{
    if (config_.clock == HostConfig::ClockKind::manual) {
        manualClock_ = std::make_unique<ManualClock>();
        Clock::setCurrent(manualClock_.get());
    }
    DeviceProfile::setCurrent(&config_.profile);
    Container::setCurrent(&container_);
    if (config_.scriptContainer) {
        scriptContainer_ = std::make_unique<ScriptContainer>([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        ScriptContainer::setCurrent(scriptContainer_.get());
    }
    if (!config_.timeZone.empty()) {
        setenv("TZ", config_.timeZone.c_str(), 1);
        tzset();
    }
    runningHost.store(this, std::memory_order_release);
}

const Host* Host::current()
{
    return runningHost.load(std::memory_order_acquire);
}

Host::~Host()
{
    runningHost.store(nullptr, std::memory_order_release);
    if (scriptContainer_)
        ScriptContainer::setCurrent(nullptr);
    Container::setCurrent(nullptr);
    DeviceProfile::setCurrent(nullptr);
    if (manualClock_)
        Clock::setCurrent(nullptr);
}

} // namespace platform::host
