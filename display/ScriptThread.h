#pragma once

#include "display/SceneAndLabelData.h"
#include "display/SortedIntMap.h"
#include "display/StreamSoundState.h"
#include "display/SwfReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {

class ActionList;
class ClipActions;
class DisplayList;
class PlayerServices;
struct PlacementRecord;
class SCharacter;
class SObject;
class ScriptPlayer;

// A timeline: reads the tags of its frames one at a time and keeps the frame position,
// the play state, the labels and the stream sound.
class ScriptThread {
public:
    enum Flag : uint16_t {
        Loop = 0x0001,
        Playing = 0x0002,
        PlayingToo = 0x0004,
        LoadEventSuppressed = 0x0008,
        EndReached = 0x0010,
        SkipNextAdvance = 0x0020,
        Seeking = 0x0040,
        StreamRestart = 0x0080,
        StreamSeekPending = 0x0100,
        AdvanceDisabled = 0x0200,
        Unloading = 0x0400,
        RootPlaced = 0x0800,
        WaitedForData = 0x2000,
    };
    enum TagResult : int { TagHandled = 0, TagWait = 1, TagEnd = 2, TagMalformed = -1, TagAborted = -5 };
    static constexpr int32_t noPosition = -1;

    explicit ScriptThread(PlayerServices* player);
    virtual ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    void reset();
    void setMovie(ScriptPlayer* movie) { movie_ = movie; }
    void setDisplayList(DisplayList* list) { displayList_ = list; }
    void setRootObject(SObject* object) { displayObject_ = object; }
    // Binds a sprite's timeline to the sprite's tag stream inside its movie's buffer.
    void bindSprite(ScriptPlayer* movie, const SCharacter* sprite);

    int doTag();
    int advance(int frames, bool step);
    int seekFrame(int32_t frame, bool seeking);
    int advanceTo(int32_t frame);
    int gotoFirstFrame() { return seekFrame(0, true); }
    void gotoFrame(int32_t frame);
    void play(bool rewindAtEnd);
    void stop();
    int32_t findLabel(const std::string& name, int32_t fromFrame, bool caseSensitive);
    // Text of a FrameLabel inside that frame, or empty with false.
    bool labelOfFrame(int32_t frame, std::string& label);
    // First-generation clip event: the clip's actions for it and its script handler are queued
    // on `list`, or on the player's queues without one. True when anything was queued.
    bool dispatchClipEvent(uint32_t event, int keyCode = 0, bool buttonFlag = false, ActionList* list = nullptr);
    // The clip actions of the placement, made on first use.
    ClipActions& clipActions();
    bool hasClipActions() const { return clipActions_ != nullptr; }
    const ClipActions* clipActionsIfAny() const { return clipActions_.get(); }
    // The events the clip's script object has handlers for.
    uint32_t clipEventMask() const { return clipEventMask_; }
    void setClipEventMask(uint32_t mask) { clipEventMask_ = mask; }
    // Copies the source clip (a child of this timeline's object) to `depth` under this timeline's
    // object, replacing what stood there; the copy takes the source's transform, colour, clip
    // depth and clip actions. Returns the copy.
    SObject* duplicateClip(ScriptThread* source, const std::string& name, int32_t depth, void* initObject);
    // Without `replace`: removes the object at the source's depth and answers whether it went.
    // With it: places a copy of the source at its own depth instead of what stood there.
    bool replaceClip(ScriptThread* source, bool replace, bool owned);
    // A placement that copies the source clip: character, transform, colour, clip depth and the
    // clip actions it was placed with.
    static PlacementRecord copyPlacement(const ScriptThread& source, int32_t depth);
    // Runs the construct event's actions at once, ahead of the queued ones.
    void sendConstructEvent();

    StreamSoundState& streamSoundState();
    // Null until something needed the record.
    const StreamSoundState* existingStreamSoundState() const { return streamSound_.get(); }
    void soundStreamHead();
    void soundStreamBlock();
    bool feedStreamSound();
    void stopStreamSound();
    // The frame step's rule: true when a running stream channel holds the timeline back.
    bool heldBackByStreamSound() const;

    SwfReader& reader() { return reader_; }
    const SwfReader& reader() const { return reader_; }
    ScriptPlayer* movie() const { return movie_; }
    PlayerServices* player() const { return player_; }
    SObject* displayObject() const { return displayObject_; }
    DisplayList* displayList() const { return displayList_; }
    uint16_t flags() const { return flags_; }
    void setFlags(uint16_t flags) { flags_ = flags; }
    bool playing() const { return flags_ & Playing; }
    int32_t currentFrame() const { return currentFrame_; }
    int32_t pendingFrame() const { return pendingFrame_; }
    int32_t firstFrameOffset() const { return firstFrameOffset_; }
    int32_t bytesLoaded() const { return bytesLoaded_; }
    int32_t frameCount() const { return frameCount_; }
    int16_t parseStatus() const { return parseStatus_; }
    void setParseStatus(int16_t status) { parseStatus_ = status; }
    int32_t layer() const { return layer_; }
    void setLayer(int32_t layer) { layer_ = layer; }
    int32_t scriptBlockPosition() const { return scriptBlockPosition_; }
    const SortedIntMap& handledBlocks() const { return handledBlocks_; }
    // Text of the last FrameLabel read, or empty.
    std::string currentLabel() const;
    const SceneAndLabelData* sceneAndLabelData() const { return scenes_.get(); }
    uint32_t eventBits() const { return eventBits_; }

protected:
    bool isOwnTimeline() const;
    bool isSoundMovieTimeline() const;

    SwfReader reader_;
    ScriptPlayer* movie_ = nullptr;
    PlayerServices* player_;
    SObject* displayObject_ = nullptr;
    DisplayList* displayList_ = nullptr;
    uint16_t flags_ = 0;
    int32_t currentFrame_ = -1;
    int32_t pendingFrame_ = 0;
    int32_t firstFrameOffset_ = 0;
    int32_t bytesLoaded_ = 0;
    int32_t baseOffset_ = 0;
    int32_t frameCount_ = 0;
    int16_t parseStatus_ = 0;
    int32_t layer_ = 0;
    uint32_t eventBits_ = 0;
    int32_t scriptBlockPosition_ = noPosition;
    SortedIntMap handledBlocks_;
    int32_t currentLabelPosition_ = noPosition;
    int32_t currentLabelEnd_ = noPosition;
    std::unique_ptr<SceneAndLabelData> scenes_;
    std::unique_ptr<StreamSoundState> streamSound_;
    std::unique_ptr<ClipActions> clipActions_;
    uint32_t clipEventMask_ = 0;

private:
    // Tag handlers; the reader is positioned at the tag body.
    void handleDefinitionTag(int code);
    void handleControlTag(int code);
    void showFrame();
    void doAbcTags();
    void defineShape(int code);
    void defineMorphShape(int code);
    void defineBits();
    void defineButton();
    void defineButtonExtra(bool sound);
    void jpegTables();
    void defineFont();
    void defineFont2();
    void defineFont4();
    void defineFontInfo();
    void defineFontAlignZones();
    bool registerFontName(SCharacter* font, bool fromFontInfo);
    void defineText();
    void defineEditText();
    void defineSprite();
    void defineSound(SwfReader& reader, bool internal);
    void defineVideoStream();
    void videoFrame();
    void defineBinaryData();
    void defineSceneAndFrameLabelData();
    void textSettings();
    void scalingGrid();
    void exportAssets();
    void importAssets(bool second);
    void placeObject();
    void placeObject2(int variant);
    void placeBitmap();
    void removeObject(bool withCharacterId);
    void doAction();
    void doInitAction();
    void startSound(SwfReader& reader, uint16_t id);
    void startSound2();
    void scriptLimits();
    void enableDebugger();
    void enableTelemetry();
    void setTabIndex();
    void feedBlock(SwfReader& reader);
    SCharacter* wrapBitmap(SCharacter* bitmap);
    void fatal();
    bool placeRootObject();
    bool handlesActions() const;
    bool checkImports();
    void setRestAsData(const SwfReader& reader, SCharacter* character);
};

} // namespace display
