#include "platform/ios/app/CorePlayerLifecycle.h"

#include "diagnostics/telemetry/Telemetry.h"

#include "player/LogFiles.h"

#include <algorithm>

namespace platform {

CorePlayerLifecycle::CorePlayerLifecycle(player::CorePlayer& player, PlayerLifecycleListener& listener)
    : player_(player), listener_(listener)
{
    player_.eventListeners.push_back(this);
}

CorePlayerLifecycle::~CorePlayerLifecycle()
{
    auto& listeners = player_.eventListeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void CorePlayerLifecycle::playerEvent(int32_t event, const void* data)
{
    listener_.handleCommand(*this, event, data);
}

void CorePlayerLifecycle::logLifeEvent(const std::string& line)
{
    player::writeLogMessage(player::kLogPlayerLifeEvents, "%s", line.c_str());
}

bool CorePlayerLifecycle::telemetryConnected() const
{
    return player_.telemetry() && player_.telemetry()->isConnected();
}

void CorePlayerLifecycle::reportTelemetry(const char* metric, bool value)
{
    if (diag::Telemetry* telemetry = player_.telemetry())
        telemetry->sendValue(metric, value);
}

} // namespace platform
