#include "platform/ios/shell/CTPlayerConfiguration.h"

#include "platform/host/foundation/UserDefaults.h"
#include "platform/ios/shell/CTAppDescriptor.h"

#include <string>

namespace platform {

bool CTPlayerConfiguration::isAccelerometerMuted()
{
    return ns::UserDefaults::standard().boolForKey(kAccelerometerMutedKey);
}

bool CTPlayerConfiguration::isCoreSurfaceEnabled()
{
    return ns::UserDefaults::standard().boolForKey(kCoreSurfaceEnabledKey);
}

int32_t CTPlayerConfiguration::renderingEngineType()
{
    const std::string mode = CTAppDescriptor::activeDescriptor().renderMode();
    return mode == "direct" ? kEngineDirect : mode == "gpu" ? kEngineGpu : kEngineCpu;
}

int32_t CTPlayerConfiguration::textureUploadTracking()
{
    return CTAppDescriptor::activeDescriptor().wantsTextureUploadTracking() ? 1 : 0;
}

} // namespace platform
