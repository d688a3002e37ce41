#pragma once

#include "api/natives/media/SoundTransformValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}

namespace api {

// A microphone as the platform offers it: its name, its input level and the two ways its sound
// leaves it (played back into a movie, handed to "sampleData" listeners).
class MicrophoneDevice {
public:
    virtual ~MicrophoneDevice() = default;
    virtual std::string name() const = 0;
    // Mean input level of the last packet in percent; -1 while not capturing.
    virtual double activity() = 0;
    virtual void startPlayback(display::ScriptPlayer* movie) = 0;
    virtual void stopPlayback(display::ScriptPlayer* movie) = 0;
    virtual void deliverSamples(bool on) = 0;
};

// A microphone's capture settings with the clamps and codec rules the device applies.
struct MicrophoneSettings {
    // False for a name outside "speex", "nellymoser", "pcma", "pcmu" (compared lower-cased); the
    // codec stays.
    bool setCodec(const std::string& name);
    void setRate(int32_t kHz);
    void setGain(double value);
    void setSilenceLevel(double level, int32_t timeout);
    void setFramesPerPacket(int32_t frames);
    void setEncodeQuality(int32_t quality);
    void setNoiseSuppressionLevel(int32_t level);
    void setEnableVAD(bool enable);

    std::string codec = "nellymoser";
    int32_t rate = 8;
    double gain = 50;
    double silenceLevel = 10;
    int32_t silenceTimeout = 2000;
    int32_t framesPerPacket = 2;
    int32_t encodeQuality = 6;
    int32_t noiseSuppressionLevel = -30;
    int32_t enableVAD = 1;
    bool useEchoSuppression = false;
    bool echoSetByScript = false;
};

// One microphone of the player's list of live microphones.
struct NativeMicrophone {
    NativeMicrophone(int32_t deviceIndex, std::unique_ptr<MicrophoneDevice> captureDevice);

    // The movie the microphone plays into; null for none.
    void linkLoopback(display::ScriptPlayer* movie);

    int32_t index;
    std::unique_ptr<MicrophoneDevice> device;
    MicrophoneSettings settings;
    SoundTransformValues playback;
    display::ScriptPlayer* loopbackMovie = nullptr;
};

// Where the platform's microphones come from, and whether the user lets the application record.
class MicrophoneSource {
public:
    virtual ~MicrophoneSource() = default;
    virtual std::vector<std::unique_ptr<MicrophoneDevice>> scan() = 0;
    virtual bool recordPermissionDenied() = 0;
};

// The microphones a Microphone class hands out, by index. A rescan keeps the microphones whose
// device is still there and drops the rest.
class MicrophoneDirectory {
public:
    explicit MicrophoneDirectory(std::unique_ptr<MicrophoneSource> source);

    // The microphone at that index, the first one for -1; null when there is none.
    std::shared_ptr<NativeMicrophone> microphone(int32_t index);
    std::vector<std::string> names();
    bool recordPermissionDenied();
    void rescan();
    // The stopped movie no longer hears any microphone.
    void releaseLoopback(display::ScriptPlayer* movie);

private:
    void scanOnce();

    std::unique_ptr<MicrophoneSource> source_;
    std::vector<std::shared_ptr<NativeMicrophone>> microphones_;
    bool scanned_ = false;
};

} // namespace api
