#pragma once

// Sound objects of first-generation content (class 500): the volume and channel transform of a
// target clip (or of the whole player), exported sounds started as event sounds, and the ID3
// tags of the sound.
#include "legacy/LegacyNativeCall.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {
struct ObjectSoundKey;
struct SoundLoadLink;
}

namespace legacy {

class LegacyNativeHost;
class ScriptObject;

// The native record of a sound object.
struct LegacySoundRecord {
    // Tags larger than this are not gathered from a stream.
    static constexpr std::int32_t kMaxTagBytes = 8 << 20;

    // The leading version 2 tag as its bytes arrive.
    struct Version2Tag {
        std::int32_t filled = 0;
        // The whole tag, its header included.
        std::int32_t size = 0;
        bool complete = false;
        std::unique_ptr<std::uint8_t[]> bytes;
        bool full() const { return filled >= size; }
    };

    // Empty: the object is bound to the whole player.
    std::string targetPath;
    // -1 until an export is attached.
    std::int32_t soundId = -1;
    // The hidden clip that streams a loaded sound; -1 without a load.
    std::int32_t loadId = -1;
    // That clip's movie, while it lives.
    std::shared_ptr<display::SoundLoadLink> load;
    // The trailing 128 bytes of the file, once seen.
    std::unique_ptr<std::uint8_t[]> version1;
    std::unique_ptr<Version2Tag> version2;
    bool policyFile = false;
    // 44.1 kHz samples: set by a start, then followed from the mixer while its sound plays.
    std::int32_t position44 = 0;
    // The mixer's side holds the latest started sound for its position only while this lives.
    std::shared_ptr<const display::ObjectSoundKey> soundKey;
    bool started = false;

    ~LegacySoundRecord();
    LegacySoundRecord() = default;
    LegacySoundRecord(const LegacySoundRecord&) = delete;
    LegacySoundRecord& operator=(const LegacySoundRecord&) = delete;
};

struct LegacySound {
    // Modes of `scanId3`.
    enum ScanMode { kStreamChunk = 2, kCompleteData = 3, kStreamEnd = 4 };
    // Load flags of a sound's load: a hidden-level import of an event sound, streamed or not.
    static constexpr std::uint32_t kLoadFlags = 0x1100;
    static constexpr std::uint32_t kStreamedLoadFlags = 0x1900;

    static void dispatch(LegacyNativeCall& call);
    // The native-data releaser of sound objects.
    static void release(void* record);
    // The record of a sound object; null for any other object.
    static LegacySoundRecord* recordOf(const ScriptObject* object);
    // Makes the object a sound object over the record, which it then owns.
    static void attachRecord(ScriptObject* object, LegacySoundRecord* record);
    // Keeps the tags of the bytes a sound object's load delivers and, once a tag is whole, calls
    // its "onID3" (only with a host, when the prototype has an "id3" member and a sound is set).
    static void scanId3(LegacyNativeHost* host, ScriptObject* sound, const std::uint8_t* bytes, std::int32_t length, int mode);
};

}  // namespace legacy
