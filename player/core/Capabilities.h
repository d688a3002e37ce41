#pragma once

#include <cstdint>
#include <string>

namespace player {

// What the runtime can do, as script and servers are told it.
struct Capabilities
{
    std::string version;
    bool hasAudio = false;
    bool hasStreamingAudio = false;
    bool hasStreamingVideo = false;
    bool hasEmbeddedVideo = false;
    bool hasMP3 = false;
    bool hasAudioEncoder = false;
    bool hasVideoEncoder = false;
    bool hasAccessibility = false;
    bool hasPrinting = false;
    bool hasScreenPlayback = false;
    bool hasScreenBroadcast = false;
    bool isDebugger = false;
    std::string playerType;
    // The first two follow the host settings each time the record is read.
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    bool windowlessDisable = false;
    bool hasTLS = false;
    bool isEmbeddedInQuirefold = false;
    std::string maxLevelIDC;
    uint32_t screenDPI = 72;

    static constexpr const char* kRuntimeVersionText = "IOS 19,0,0,169";

    // What this runtime reports until its platform says otherwise.
    static Capabilities runtimeDefaults()
    {
        Capabilities c;
        c.version = kRuntimeVersionText;
        c.hasAudio = c.hasStreamingAudio = c.hasStreamingVideo = c.hasEmbeddedVideo = true;
        c.hasMP3 = c.hasAudioEncoder = c.hasVideoEncoder = true;
        c.playerType = "Desktop";
        c.windowlessDisable = true;
        c.hasTLS = true;
        c.maxLevelIDC = "5.1";
        return c;
    }
};

} // namespace player
