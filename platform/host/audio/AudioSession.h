#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::at {

constexpr uint32_t kAudioSessionCategory_MediaPlayback = 0x6d656469;  // "medi"
constexpr uint32_t kAudioSessionCategory_PlayAndRecord = 0x706c6172;  // "plar"
constexpr uint32_t kAudioSessionCategory_AmbientSound = 0x616d6269;   // "ambi"
constexpr uint32_t kAudioSessionOverrideAudioRoute_None = 0;
constexpr uint32_t kAudioSessionOverrideAudioRoute_Speaker = 0x73706b72; // "spkr"
constexpr uint32_t kAudioSessionBeginInterruption = 1;
constexpr uint32_t kAudioSessionEndInterruption = 0;

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

// The process's audio session: it records what the runtime asks of it (category, activity,
// route override) and delivers interruptions that tests inject.
class AudioSession
{
public:
    static AudioSession& shared();

    void initialize();
    // Null removes the listener.
    void setInterruptionListener(AudioSessionInterruptionListener listener, void* clientData);
    void setActive(bool active);
    void setCategory(uint32_t category);
    void overrideRoute(uint32_t route);

    uint32_t category() const { return category_; }
    bool active() const { return active_; }
    // Calls as "name value", in order.
    std::vector<std::string> calls() const;
    // Forgets the calls, the listener and the state (between tests).
    void reset();
    void interrupt(uint32_t state);

private:
    void record(const char* name, uint32_t value);

    std::vector<std::string> calls_;
    AudioSessionInterruptionListener listener_ = nullptr;
    void* clientData_ = nullptr;
    uint32_t category_ = 0;
    bool active_ = false;
};

} // namespace platform::at
