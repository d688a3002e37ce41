#pragma once

#include "display/ActionRecord.h"
#include "display/FontFace.h"
#include "display/LayerFilters.h"
#include "display/VideoAttachment.h"

#include <cstdint>
#include <memory>
#include <string>

namespace codecs {
class PlayerRules;
}

namespace display {

class BitmapCache;
class DiagnosticsServices;
class DisplayList;
class Layer3DProjector;
class MemoryAccounting;
class SCharacter;
class SObject;
class ScriptPlayer;
class ScriptThread;
class ScriptVmServices;
class SoundServices;
class SwfReader;
class TextureImages;
struct PlacementRecord;

// What the movie side needs of the player core and of the display list's player calls.
class PlayerServices {
public:
    virtual ~PlayerServices() = default;

    // The fatal-error flag: while it is set every tag read answers -5.
    virtual bool fatalError() const = 0;
    virtual void setFatalError(bool fatal) = 0;
    // Malformed or refused content; sets the fatal-error flag.
    virtual void reportBadContent() = 0;

    virtual void addTimeline(ScriptThread* timeline) = 0;
    virtual void removeTimeline(ScriptThread* timeline) = 0;
    virtual void addStreamingTimeline(ScriptThread* timeline) = 0;
    virtual void removeStreamingTimeline(ScriptThread* timeline) = 0;
    virtual void queueActions(ActionRecord::Queue queue, const ActionRecord& record) = 0;
    // A first-generation clip event reached a timeline that carries clip actions.
    virtual void clipEventDispatched(ScriptThread* timeline, uint32_t event) { (void)timeline, (void)event; }

    virtual SObject* placeObject(SObject* parent, const PlacementRecord& placement) = 0;
    virtual SObject* modifyObject(SObject* parent, const PlacementRecord& placement) = 0;
    // True when the object at the depth was destroyed.
    virtual bool removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline) = 0;
    virtual void setBackgroundColor(DisplayList* list, uint32_t rgb, int priority) = 0;
    virtual void setTabIndex(SObject* parent, int32_t depth, int32_t tabIndex) = 0;
    virtual void markDeviceFontText(DisplayList* list) = 0;
    // A face of the font engine over a fourth-form font character's data; null where none opens.
    virtual std::unique_ptr<FontFace> openFontFace(const SCharacter& font) { return (void)font, nullptr; }
    // A placement's filter list read at the reader's position by the rasterizer's filter model; null
    // where there is none to make them.
    virtual std::unique_ptr<LayerFilters> readFilterList(SwfReader& reader) { return (void)reader, nullptr; }
    virtual void createBitmapCore(SCharacter* bitmap) = 0;
    // The player's recency cache, which also keeps the renderings of layers; null without one.
    virtual BitmapCache* pixelCache() { return nullptr; }
    // The bitmap size rule of the content that runs, which a layer's surfaces obey; null: no rule.
    virtual const codecs::PlayerRules* bitmapSizeRules() const { return nullptr; }
    // Who sizes loaded texture containers as pictures; null: they load as no image.
    virtual TextureImages* loadedTextureImages() { return nullptr; }
    // Where 3-D layers land on the stage; null where no rasterizer is there to say (3-D layers then
    // count where they lie flat).
    virtual const Layer3DProjector* layer3DProjector() const { return nullptr; }
    // Debugger warning number with its two arguments; nothing unless a debugger listens.
    virtual void debuggerWarning(int32_t number, const std::string& first, const std::string& second)
    {
        (void)number, (void)first, (void)second;
    }
    virtual SObject* displayRoot(DisplayList* list) = 0;
    virtual void bindTimeline(SObject* object, ScriptThread* timeline, bool scriptVersion3Root) = 0;
    virtual void beginUpdateBatch(DisplayList* list) = 0;
    virtual void endUpdateBatch(DisplayList* list) = 0;
    // The decoder host of a video object; null where no decoders exist.
    virtual std::unique_ptr<VideoAttachment> attachVideo(SObject& video) { return (void)video, nullptr; }
    // A video object's "renderState" is due, with the codec text or null: it goes out with the
    // frame's other events, never while the object is drawn.
    virtual void videoRenderStateDue(SObject* video, const char* status, const std::string* codecInfo)
    {
        (void)video, (void)status, (void)codecInfo;
    }
    // Those events carry the codec text: the root movie came from the runtime maker's domain.
    virtual bool videoCodecInfoShown() const { return false; }
    // Tells the video objects among the object and its children that their timeline plays or stopped.
    virtual void notifyVideos(SObject* object, bool playing) = 0;
    // Marks the timelines of the object and of all its descendants to skip their next advance.
    virtual void markSkipNextAdvance(SObject* object) = 0;
    virtual void beginRebuild(SObject* object) = 0;
    virtual void endRebuild(SObject* object) = 0;
    // The counter behind the names of script-version-3 root objects, from 1.
    virtual int32_t nextRootNumber() = 0;
    virtual void removeMovie(ScriptPlayer* movie) = 0;

    virtual void setScriptTimeLimit(int32_t milliseconds) = 0;
    virtual void setMaxRecursionDepth(int32_t depth) = 0;
    virtual bool soundEnabled() const = 0;
    virtual double bufferTimeSeconds() const = 0;
    virtual int64_t clockMs() const = 0;

    virtual ScriptPlayer* rootMovie() const = 0;
    // The heads of the player's level chain and of its chain of loader movies, both linked through
    // ScriptPlayer::nextLevel; null where the player keeps none.
    virtual ScriptPlayer* firstLevel() const { return nullptr; }
    virtual ScriptPlayer* firstLoaderMovie() const { return nullptr; }
    virtual void setRootFrameRate(int32_t rateTimes10) = 0;
    // The root movie has format version 8 (a flag of the player's collector).
    virtual void markVersion8Root() = 0;
    // The root movie's header gave its format version: the rules of code the player runs outside
    // an action block follow it from now on.
    virtual void rootVersionRead(int32_t version) = 0;
    virtual void notifyStageSize(int32_t width, int32_t height, int reason) = 0;
    virtual bool isPrimaryPlayer() const = 0;
    virtual bool shuttingDown() const = 0;
    // The format version of the content that runs now.
    virtual int32_t currentContentVersion() const = 0;
    virtual bool firstFrameShown() const = 0;
    // Marks the first frame shown and runs the player's start-of-play step.
    virtual void startPlay(ScriptPlayer* root) = 0;
    virtual void recalcStageLayout(int reason) = 0;
    virtual void startPreloads() = 0;
    virtual void logMessage(int category, int messageId, const std::string& argument) = 0;

    // 2 undecided, 0 first-generation script, 1 script version 3.
    virtual int debuggingScriptKind() const = 0;
    virtual void setDebuggingScriptKind(int kind) = 0;
    virtual bool debuggerMode() const = 0;
    virtual void showUncompiledScriptAlert() = 0;
    virtual void queueUrlRequest(const std::string& url, uint32_t kind, ScriptPlayer* movie) = 0;
    // A policy file's text for the policy-file manager.
    virtual void policyFileLoaded(const std::string& text, const std::string& resolvedUrl, const std::string& requestedUrl,
                                  uint32_t resultFlags, const std::string& responseHeaders) = 0;

    virtual bool checkUrlSchemePolicy(const std::string& url, ScriptPlayer* importer) = 0;
    virtual ScriptPlayer* findMovieByUrl(const std::string& url) = 0;
    virtual int32_t loadIntoNewLevel(const std::string& url, ScriptPlayer* requester) = 0;
    virtual ScriptPlayer* findMovieByLevel(int32_t level) = 0;

    // The process setting "DisableQVM1Loading" and the script-set flag.
    virtual int disableQvm1LoadingSetting() const = 0;
    virtual bool scriptDisabledQvm1Loading() const = 0;
    virtual int32_t minimumContentVersion() const = 0;
    virtual bool enforcesLocalSandboxes() const = 0;
    virtual void decodeVariables(ScriptPlayer* movie, const std::string& text) = 0;
    // Calls "onData" on the first-generation object a data load was made for: with the text, or
    // undefined when there is none.
    virtual void callOnData(ScriptPlayer* load, const std::string* text) = 0;
    // A sound load's bytes for the sound object waiting for it (its tags): mode 2 a streamed
    // chunk, 3 the whole sound, 4 the last 128 bytes of a stream.
    virtual void soundLoadBytes(ScriptPlayer* movie, const uint8_t* bytes, int32_t length, int mode)
    {
        (void)movie, (void)bytes, (void)length, (void)mode;
    }
    // A sound load ended: the sound object waiting for it hears "onLoad".
    virtual void soundLoadDone(ScriptPlayer* movie, bool success) { (void)movie, (void)success; }
    // Takes a sound load's movie out of the player and deletes it.
    virtual void discardSoundMovie(ScriptPlayer* movie) { (void)movie; }
    // The level a target path names, or -1 when it names none.
    virtual int32_t levelOfTargetPath(const std::string& path) = 0;
    // The movie-parameter text, handed over once.
    virtual std::string takeMovieParameters() = 0;

    // Where movie buffers report their size; none when nothing counts them.
    virtual MemoryAccounting* memoryAccounting() = 0;
    // Content version of the timeline of the object's parent; -1 when it has no parent.
    virtual int32_t parentContentVersion(SObject* object) = 0;

    virtual ScriptVmServices* vmCore() = 0;
    virtual ScriptVmServices* ensureVmCore() = 0;
    virtual SoundServices* sound() = 0;
    // The debugger and telemetry, or none.
    virtual DiagnosticsServices* diagnostics() = 0;
};

} // namespace display
