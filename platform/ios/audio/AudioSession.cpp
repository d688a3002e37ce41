#include "platform/ios/audio/AudioSession.h"

#include "platform/host/audio/AudioSession.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

struct InterruptionListener
{
    AudioSessionInterruptionListener listener;
    void* clientData;
};

std::mutex& listenersLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<InterruptionListener>& listeners()
{
    static std::vector<InterruptionListener> registered;
    return registered;
}

void interruptionCallback(void*, uint32_t state)
{
    std::vector<InterruptionListener> current;
    {
        std::lock_guard hold(listenersLock());
        current = listeners();
    }
    for (const InterruptionListener& entry : current)
        entry.listener(entry.clientData, state);
}

void routeChangeCallback(void*, uint32_t property, const at::AudioRouteChange* change)
{
    if (property != at::kAudioSessionProperty_AudioRouteChange || !change)
        return;
    int32_t reason = 0;
    change->number(at::kAudioSession_AudioRouteChangeKey_Reason, reason);
    if (reason == at::kAudioSessionRouteChangeReason_OldDeviceUnavailable)
        audioSessionState().headphones = false;
    else if (reason == at::kAudioSessionRouteChangeReason_NewDeviceAvailable)
        audioSessionState().headphones = true;
    else
        return;
    audioSessionApplySpeakerOverride();
}

} // namespace

AudioSessionState& audioSessionState()
{
    static AudioSessionState state;
    return state;
}

int32_t audioSessionInitialize()
{
    AudioSessionState& state = audioSessionState();
    if (state.initialised)
        return 0;
    const at::OSStatus status = at::AudioSession::shared().initialize(&interruptionCallback, nullptr);
    if (status != 0 && status != at::kAudioSessionAlreadyInitialized)
        return status;
    state.initialised = true;
    state.headphones = audioRouteIsHeadphones();
    audioSessionSetCategory(at::kAudioSessionCategory_MediaPlayback);
    return status;
}

bool audioRouteIsHeadphones()
{
    std::string route;
    if (at::AudioSession::shared().getRoute(route) != 0 || route.empty())
        return false;
    static const char* const kHeadphoneRoutes[] = {"Headset", "HeadsetBT", "Headphone", "HeadphonesBT",
                                                   "HeadphonesAndMicrophone", "HeadsetInOut"};
    return std::any_of(std::begin(kHeadphoneRoutes), std::end(kHeadphoneRoutes),
                       [&route](const char* name) { return route == name; });
}

int32_t audioSessionSetCategory(uint32_t category)
{
    if (audioSessionState().captureCount < 1) {
        at::AudioSession& session = at::AudioSession::shared();
        if (const at::OSStatus status = session.setProperty(at::kAudioSessionProperty_AudioCategory, category))
            return status;
        if (category == at::kAudioSessionCategory_MediaPlayback || category == at::kAudioSessionCategory_PlayAndRecord) {
            at::OSStatus status = session.setProperty(at::kAudioSessionProperty_OverrideCategoryMixWithOthers, 1);
            if (status == 0 && category == at::kAudioSessionCategory_PlayAndRecord)
                status = session.setProperty(at::kAudioSessionProperty_OverrideCategoryEnableBluetoothInput, 1);
            if (status != 0)
                return status;
        }
    }
    audioSessionApplySpeakerOverride();
    return 0;
}

int32_t audioSessionApplySpeakerOverride()
{
    const AudioSessionState& state = audioSessionState();
    uint32_t wanted;
    switch (state.playbackMode) {
    case 0:
    case 2:
        if (state.captureCount < 1)
            return 0;
        wanted = state.headphones ? at::kAudioSessionOverrideAudioRoute_None : at::kAudioSessionOverrideAudioRoute_Speaker;
        break;
    case 1:
        wanted = state.speakerphoneForVoice ? at::kAudioSessionOverrideAudioRoute_Speaker : at::kAudioSessionOverrideAudioRoute_None;
        break;
    default:
        return 0;
    }
    at::AudioSession& session = at::AudioSession::shared();
    uint32_t current = 0;
    if (session.getProperty(at::kAudioSessionProperty_OverrideAudioRoute, current) == 0 && current == wanted)
        return 0;
    return session.setProperty(at::kAudioSessionProperty_OverrideAudioRoute, wanted);
}

void audioSessionAddRouteListener()
{
    AudioSessionState& state = audioSessionState();
    if (state.routeListenerInstalled)
        return;
    state.routeListenerInstalled = at::AudioSession::shared().addPropertyListener(
                                       at::kAudioSessionProperty_AudioRouteChange, &routeChangeCallback, nullptr)
                                == 0;
}

void addInterruptionListener(AudioSessionInterruptionListener listener, void* clientData)
{
    std::lock_guard hold(listenersLock());
    listeners().push_back({listener, clientData});
}

void removeInterruptionListener(AudioSessionInterruptionListener listener, void* clientData)
{
    std::lock_guard hold(listenersLock());
    auto& registered = listeners();
    const auto found = std::find_if(registered.begin(), registered.end(), [&](const InterruptionListener& entry) {
        return entry.listener == listener && entry.clientData == clientData;
    });
    if (found != registered.end())
        registered.erase(found);
}

void resetAudioSession()
{
    audioSessionState() = AudioSessionState();
    std::lock_guard hold(listenersLock());
    listeners().clear();
}

} // namespace platform
