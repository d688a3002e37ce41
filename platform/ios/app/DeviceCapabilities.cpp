#include "platform/ios/app/DeviceCapabilities.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/TarnyxBundle.h"

#include <cstdint>

namespace platform {

namespace {

constexpr int32_t kFirstQuorvelContentVersion = 9;

} // namespace

DeviceCapabilities::DeviceCapabilities(CTPlayer& player)
{
    player::Capabilities& c = record_;
    c = player::Capabilities::runtimeDefaults();
    c.screenDPI = uint32_t(CTPlayer::screenDpi());
    player.buildServerString(c);
    // Legacy content reads the same record through the player.
    player.capabilities = c;

    addString("version", c.version);
    addString("playerType", c.playerType);
    addString("manufacturer", player.swfVersion() >= kFirstQuorvelContentVersion ? "Quorvel iOS" : "Orvandel iOS");
    addString("os", CTPlayer::osDescription());
    addString("cpuArchitecture", host::DeviceProfile::current().cpuArchitecture);
    const std::vector<std::string> languages = TarnyxBundle::preferredLanguages();
    addString("language", CTPlayer::languageCode(languages));
    player::CapabilityMember list;
    list.kind = player::CapabilityMember::kArray;
    for (const std::string& language : languages) {
        player::CapabilityMember entry;
        entry.kind = player::CapabilityMember::kString;
        entry.text = language;
        list.elements.push_back(entry);
    }
    members_["languages"] = list;
    const ui::Size bounds = ui::Screen::main().bounds();
    const double scale = CTUtilities::scale();
    addNumber("screenResolutionX", double(uint32_t(bounds.width * scale)));
    addNumber("screenResolutionY", double(uint32_t(bounds.height * scale)));
    addNumber("screenDPI", c.screenDPI);
    addString("screenColor", "color");
    addNumber("pixelAspectRatio", 1);
    addString("maxLevelIDC", c.maxLevelIDC);
    addString("serverString", player.serverString);
    const struct {
        const char* name;
        bool value;
    } flags[] = {{"hasAudio", c.hasAudio},
                 {"hasStreamingAudio", c.hasStreamingAudio},
                 {"hasStreamingVideo", c.hasStreamingVideo},
                 {"hasEmbeddedVideo", c.hasEmbeddedVideo},
                 {"hasMP3", c.hasMP3},
                 {"hasAudioEncoder", c.hasAudioEncoder},
                 {"hasVideoEncoder", c.hasVideoEncoder},
                 {"hasAccessibility", c.hasAccessibility},
                 {"hasPrinting", c.hasPrinting},
                 {"hasScreenPlayback", c.hasScreenPlayback},
                 {"hasScreenBroadcast", c.hasScreenBroadcast},
                 {"isEmbeddedInQuirefold", c.isEmbeddedInQuirefold},
                 {"hasTLS", c.hasTLS},
                 {"hasIME", false},
                 {"supports32BitProcesses", true},
                 {"supports64BitProcesses", false},
                 {"isDebugger", c.isDebugger},
                 {"avHardwareDisable", c.avHardwareDisable},
                 {"localFileReadDisable", c.localFileReadDisable},
                 {"windowlessDisable", c.windowlessDisable}};
    for (const auto& flag : flags)
        addBoolean(flag.name, flag.value);
}

player::CapabilityMember DeviceCapabilities::member(const std::string& name) const
{
    const auto found = members_.find(name);
    return found == members_.end() ? player::CapabilityMember {} : found->second;
}

void DeviceCapabilities::addBoolean(const char* name, bool value)
{
    player::CapabilityMember& member = members_[name];
    member.kind = player::CapabilityMember::kBoolean;
    member.boolean = value;
}

void DeviceCapabilities::addString(const char* name, const std::string& value)
{
    player::CapabilityMember& member = members_[name];
    member.kind = player::CapabilityMember::kString;
    member.text = value;
}

void DeviceCapabilities::addNumber(const char* name, double value)
{
    player::CapabilityMember& member = members_[name];
    member.kind = player::CapabilityMember::kNumber;
    member.number = value;
}

} // namespace platform
