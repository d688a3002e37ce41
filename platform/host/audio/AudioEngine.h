#pragma once

#include "platform/host/audio/AudioSink.h"
#include "platform/host/audio/AudioSource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::host {

struct HostConfig;
class EngineAudioQueue;

// Mixes the running audio queues into 44.1 kHz stereo 16-bit frames for the sink and fills the
// input queues from its source, paced by the host clock: on a stepped clock, advancing by d
// plays d x 44100 frames and runs the callbacks of the buffers that finished before the step
// returns; on the system clock a pacing thread plays what is due.
class AudioEngine
{
public:
    static constexpr uint32_t kRate = 44100;
    // Frames mixed at a time.
    static constexpr uint32_t kChunkFrames = 256;

    // A null sink drops the mix.
    explicit AudioEngine(std::unique_ptr<AudioSink> sink);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine a configuration asks for: headless "null" or a WAV path; windowed the device
    // the program opened, and without one the mix is dropped after one log line. Null with a
    // reason when the WAV file cannot be made.
    static std::unique_ptr<AudioEngine> forConfig(const HostConfig& config, std::string& error,
                                                  std::unique_ptr<AudioSink> device = nullptr);
    // The installed engine, else a process-wide one that drops the mix.
    static AudioEngine& current();
    static void setCurrent(AudioEngine* engine);

    uint64_t framesPlayed() const;
    // What input queues capture; a tone until one is set.
    void setInputSource(std::unique_ptr<AudioSource> source);
    // Plays every frame due by the clock's reading.
    void catchUp();

private:
    friend class EngineAudioQueue;

    void attach(EngineAudioQueue* queue);
    void detach(EngineAudioQueue* queue);
    // Host time (nanoseconds) at which a frame position sounds.
    uint64_t hostTimeOf(uint64_t frame) const;
    void scheduleStep();

    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<AudioSource> source_;
    mutable std::mutex mutex_;
    std::condition_variable callbacksDone_;
    // Held by a catch-up for its whole run, so a queue is never disposed under it.
    std::mutex playing_;
    std::vector<EngineAudioQueue*> queues_;
    uint64_t origin_ = 0;
    uint64_t nextStep_ = 0;
    uint64_t played_ = 0;
    uint64_t alarm_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread pacer_;
};

} // namespace platform::host
