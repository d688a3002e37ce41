#pragma once

#include "platform/host/audio/AudioQueue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::at {

constexpr uint32_t kAudioSessionCategory_MediaPlayback = fourCharCode("medi");
constexpr uint32_t kAudioSessionCategory_PlayAndRecord = fourCharCode("plar");
constexpr uint32_t kAudioSessionCategory_AmbientSound = fourCharCode("ambi");
constexpr uint32_t kAudioSessionOverrideAudioRoute_None = 0;
constexpr uint32_t kAudioSessionOverrideAudioRoute_Speaker = fourCharCode("spkr");
constexpr uint32_t kAudioSessionBeginInterruption = 1;
constexpr uint32_t kAudioSessionEndInterruption = 0;

constexpr uint32_t kAudioSessionProperty_AudioCategory = fourCharCode("acat");
constexpr uint32_t kAudioSessionProperty_OverrideCategoryMixWithOthers = fourCharCode("cmix");
constexpr uint32_t kAudioSessionProperty_OverrideCategoryEnableBluetoothInput = fourCharCode("cblu");
constexpr uint32_t kAudioSessionProperty_OverrideAudioRoute = fourCharCode("ovrd");
constexpr uint32_t kAudioSessionProperty_AudioRoute = fourCharCode("rout");
constexpr uint32_t kAudioSessionProperty_AudioRouteChange = fourCharCode("roch");
constexpr OSStatus kAudioSessionAlreadyInitialized = OSStatus(fourCharCode("init"));
constexpr OSStatus kAudioSessionUnsupportedPropertyError = OSStatus(fourCharCode("pty?"));
constexpr int32_t kAudioSessionRouteChangeReason_NewDeviceAvailable = 1;
constexpr int32_t kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2;
constexpr const char* kAudioSession_AudioRouteChangeKey_Reason = "OutputDeviceDidChange_Reason";

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

// The dictionary a route change carries: 32-bit numbers by key.
class AudioRouteChange
{
public:
    // False when the key is absent.
    bool number(const std::string& key, int32_t& value) const;
    std::map<std::string, int32_t> numbers;
};

using AudioSessionPropertyListener = void (*)(void* clientData, uint32_t property, const AudioRouteChange* change);

// The process's audio session. It keeps what the runtime sets (category, mix and Bluetooth
// overrides, the route override, activity), answers the route from the device profile, and
// delivers the route changes and interruptions that tests inject. Calls are recorded as
// "name value" lines.
class AudioSession
{
public:
    static AudioSession& shared();

    // The first call installs the interruption listener and answers 0; later ones answer
    // kAudioSessionAlreadyInitialized.
    OSStatus initialize(AudioSessionInterruptionListener listener, void* clientData);
    OSStatus setActive(bool active);
    // 'acat', 'cmix', 'cblu' and 'ovrd'.
    OSStatus setProperty(uint32_t property, uint32_t value);
    OSStatus getProperty(uint32_t property, uint32_t& value);
    // 'rout': the current route's name.
    OSStatus getRoute(std::string& route);
    // 'roch' only.
    OSStatus addPropertyListener(uint32_t property, AudioSessionPropertyListener listener, void* clientData);
    // The current route has an input or an output.
    bool routeHasInputsOrOutputs();

    uint32_t category();
    bool active();
    std::vector<std::string> calls();

    // Test hooks.
    // Forgets the calls, the listeners and the state; the route comes from the profile again.
    void reset();
    void interrupt(uint32_t state);
    // Headphones plugged in ("Headphone", reason 1) or out (the profile's route, reason 2); the
    // route-change listeners hear it.
    void plugHeadphones(bool plugged);
    // The next call of that name ("initialize", "listen", or a property's code) answers status.
    void failNext(const std::string& call, OSStatus status);

private:
    void record(const std::string& name, uint32_t value);
    OSStatus injectedFailure(const std::string& call);

    std::vector<std::string> calls_;
    std::map<std::string, OSStatus> failures_;
    std::map<uint32_t, uint32_t> properties_;
    AudioSessionInterruptionListener interruptionListener_ = nullptr;
    void* interruptionData_ = nullptr;
    std::vector<std::pair<AudioSessionPropertyListener, void*>> routeListeners_;
    std::string route_;
    bool routeFromProfile_ = true;
    bool initialized_ = false;
    bool active_ = false;
};

std::string fourCharText(uint32_t value);

} // namespace platform::at
