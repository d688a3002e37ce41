#pragma once

#include <cstdint>
#include <vector>

namespace display {

class ActionList;
class PlayerServices;
class ScriptPlayer;
class ScriptThread;
class SecurityContext;

// Clip event bits as first-generation placements carry them.
enum ClipEvent : uint32_t {
    ClipEventLoad = 0x1,
    ClipEventEnterFrame = 0x2,
    ClipEventUnload = 0x4,
    ClipEventMouseMove = 0x8,
    ClipEventMouseDown = 0x10,
    ClipEventMouseUp = 0x20,
    ClipEventKeyDown = 0x40,
    ClipEventKeyUp = 0x80,
    ClipEventData = 0x100,
    ClipEventInitialize = 0x200,
    ClipEventPress = 0x400,
    ClipEventKeyPress = 0x20000,
    ClipEventConstruct = 0x40000,
};

// The event number of a single event bit (0 load ... 21), or -1.
int clipEventNumber(uint32_t bit);
// Whether a clip listening to `mask` takes part in an event of `bits`.
bool isLifecycleEventSet(uint32_t mask, uint32_t bits);
inline void addEventBits(uint32_t& mask, uint32_t bits) { mask |= bits; }
// The frame label a clip acting as a button shows for the clip event numbered `event`, or null:
// drag out (16) shows "_up" when `buttonFlag` is set, else "_over".
const char* buttonFrameLabel(int event, bool buttonFlag);
// Whether the clip event numbered `event` is one a button clip takes: 0 to 16 and construct (18),
// not key press (17).
bool isButtonClipEvent(int event);

// The clip actions of a placed sprite: blocks of action records, each bound to a set of events
// (and for key press to a key code). Event flags are 16 bits wide below content version 6 and
// 32 bits from 6. The bytes stay in the movie's buffer.
class ClipActions {
public:
    struct Block {
        const uint8_t* data = nullptr;
        // Offset of the first record in data, and the bytes from there.
        int32_t records = 0;
        int32_t length = 0;
        uint32_t allEventFlags = 0;
        int32_t filePosition = 0;
        // The placement's bytes as parsed, for copies of the clip.
        int32_t sourceOffset = 0;
        int32_t sourceLength = 0;
        int32_t sourceFilePosition = 0;
    };

    // Adds the block at data[offset, offset + length); a null context takes the movie's.
    void parse(const uint8_t* data, int32_t offset, int32_t length, int32_t filePosition, int version, SecurityContext* context);
    // Queues the actions of every record matching the event on `list`, or without one on the
    // player's queues with the list index in the record's priority: 0 for initialize, 3 with
    // `late`, else 2. False when no record matched; true also when a matched record had nowhere
    // to go. Malformed data ends its block and is reported to the player as bad content.
    bool run(uint32_t eventMask, int keyCode, bool late, ActionList* list, ScriptThread* timeline, PlayerServices* player) const;
    // Kind 0 and 2 always; kind -1: whether a load or unload record holds exactly those actions.
    bool containsActions(const uint8_t* actions, int kind) const;
    void setMovie(ScriptPlayer* movie) { movie_ = movie; }
    ScriptPlayer* movie() const { return movie_; }
    uint32_t allEventBits() const;
    const std::vector<Block>& blocks() const { return blocks_; }
    int version() const { return version_; }

private:
    // Newest block first.
    std::vector<Block> blocks_;
    ScriptPlayer* movie_ = nullptr;
    SecurityContext* securityContext_ = nullptr;
    int version_ = 0;
};

} // namespace display
