#include "player/core/PlayerCaptureDevices.h"

#include "diagnostics/SettingsManager.h"
#include "legacy/LegacyContext.h"
#include "legacy/StringRep16.h"
#include "platform/host/av/CaptureModel.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"

namespace player {

PlayerCaptureDevices::PlayerCaptureDevices(CorePlayer& player) : player_(player), list_(*this, platform::host::CaptureModel::shared()) {}

std::string PlayerCaptureDevices::setting(const char* name)
{
    return legacy::StringRep16::toUtf8(player_.settings().getString(name));
}

void PlayerCaptureDevices::storeSetting(const char* name, const std::string& value)
{
    legacy::LegacyContext& context = player_.movieContent().legacyRuntime().context();
    player_.settings().setValue(name, context.makeStringFromChars(value));
}

int PlayerCaptureDevices::callerDomain()
{
    const LegacySecurityContext* context = player_.movieContent().legacyRuntime().securityContext;
    return context ? context->domain : 0;
}

} // namespace player
