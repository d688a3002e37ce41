#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/CompressedSoundBuffer.h"
#include "api/natives/media/SoundExtractor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}

namespace media {
struct SoundData;
}

namespace player {
class PlayerSystemServices;
}

namespace vm {
class ByteArrayObject;
}

namespace api {

class SoundHost;

// A script Sound: its data (bound to a movie's sound symbol, streamed from a URL, or taken from
// compressed bytes or raw samples), what can be read of it, and the start of its playback. A Sound
// without data plays through its "sampleData" listeners.
class SoundObject : public EventDispatcherObject {
public:
    // Sample-data sounds: 44 kHz, 16-bit, stereo frames that listeners write.
    static constexpr uint32_t kSampleDataFormat = 0x10F;

    SoundObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SoundObject() override;

    // --- natives of Sound ---
    void _load(vm::VMObject* request, bool checkPolicyFile, double bufferTime);
    void close();
    vm::String* get_url();
    bool get_isURLInaccessible();
    double get_length();
    bool get_isBuffering();
    uint32_t get_bytesLoaded() { return bytesLoaded_; }
    int32_t get_bytesTotal() { return int32_t(bytesTotal_); }
    vm::VMObject* get_id3();
    double extract(vm::VMObject* target, double length, double startPosition);
    void loadCompressedDataFromByteArray(vm::VMObject* bytes, uint32_t bytesLength);
    void loadPCMFromByteArray(vm::VMObject* bytes, uint32_t samples, vm::String* format, bool stereo, double sampleRate);
    vm::VMObject* play(double startTime, int32_t loops, vm::VMObject* sndTransform);

    // --- for the channels ---
    media::SoundData& descriptor() { return buffer_.descriptor(); }
    bool streaming() const { return streaming_; }
    vm::ByteArrayObject* sampleDataBuffer() const { return sampleDataBuffer_; }
    void clearBuffering() { buffer_.setBuffering(false); }
    player::SecurityContext* securityContext() const { return securityContext_; }
    // SecurityError 2122 naming the operation when the loaded data is not the script's to read.
    void checkDataVerdict(const char* operation);
    display::ScriptPlayer* movie() const { return movie_; }

    uint64_t bytesUsed() override;

private:
    class Loader;
    friend class Loader;

    SoundHost* host();
    // Decides dataVerdict_ for data read from url: by the policy files when the load asked for
    // them, else by the files already known.
    void checkDataAccess(player::PlayerSystemServices& services, const std::string& url);
    bool hasData() const;
    // The append step of a load: new bytes under the mixer's lock, then a due "id3" event.
    void appendData(const uint8_t* bytes, uint32_t count);
    // The data of the Sound is replaced: channels that play the old bytes stop first.
    void stopChannelsOfData();
    void closeLoader();

    // --- the load's notifications ---
    bool loadOpened();
    void loadResponse(int64_t contentLength);
    void loadData(const uint8_t* bytes, uint32_t count);
    void loadCompleted();
    void loadFailed();
    bool loadResponseUrl(const std::string& url);
    void loadRefused(int32_t errorId, const std::string& target);

    CompressedSoundBuffer buffer_;
    // The movie's sound a symbol binds this Sound to: its samples outlive the movie's unloading.
    std::shared_ptr<const media::SoundData> symbolSound_;
    std::vector<int16_t> pcm_;
    SoundExtractor extractor_;
    std::unique_ptr<Loader> loader_;
    // Loaders closed while one of their notifications may still be on the stack.
    std::vector<std::unique_ptr<Loader>> closedLoaders_;
    std::string url_;
    std::string firstUrl_;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    bool streaming_ = false;
    bool redirectedElsewhere_ = false;
    vm::ByteArrayObject* sampleDataBuffer_ = nullptr;
    player::SecurityContext* creatorContext_ = nullptr;
    player::SecurityContext* securityContext_ = nullptr;
    // Whether script may read the loaded data itself: 1 yes, 4 no (another origin's data that no
    // policy file granted), 0 while the policy check asked for runs.
    int32_t dataVerdict_ = 1;
    bool checkPolicyFile_ = false;
    std::shared_ptr<bool> policyToken_;
    display::ScriptPlayer* movie_ = nullptr;
};

} // namespace api
