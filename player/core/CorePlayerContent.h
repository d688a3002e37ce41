#pragma once

#include "display/DisplayEvents.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapServices.h"
#include "player/core/FrameContent.h"
#include "player/core/FrameService.h"
#include "player/core/LegacyNetworkHost.h"
#include "player/core/LegacyStage.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {
class BitmapDataRef;
}

namespace player {

class CorePlayer;
class DebuggerSession;
class LegacyClipQueries;
class LegacyRuntime;
class PlayerQvmCore;

// The core player's movie side: the display tree with its main list, the timelines the frame step
// advances, and the bitmap cache. It answers the movies' player calls with the player's own level
// chain, URL request queue and policy, and the frame step's content calls. Without a script VM,
// display events only go to the observer.
class CorePlayerContent final : public display::PlayerServices,
                                public display::DisplayEvents,
                                public display::BitmapServices,
                                public FrameContent,
                                public LegacyStage,
                                public LegacyNetworkHost
{
public:
    using EventObserver = std::function<void(const std::string& line)>;

    explicit CorePlayerContent(CorePlayer& player);
    ~CorePlayerContent() override;
    CorePlayerContent(const CorePlayerContent&) = delete;
    CorePlayerContent& operator=(const CorePlayerContent&) = delete;

    display::DisplayTree& tree() { return tree_; }
    display::DisplayList& mainList() { return tree_.mainList(); }
    // Hears "  event TYPE NAME" for every display event.
    void setEventObserver(EventObserver observer) { observer_ = std::move(observer); }
    const std::vector<display::ScriptThread*>& timelines() const { return timelines_; }
    // The main list's view, in pixels; the stage is laid out into it. None until set.
    void setView(int32_t width, int32_t height);
    // The path of an object from its level, as first-generation scripts name it ("/door/knob").
    std::string targetPath(display::SObject* object);
    LegacyRuntime& legacyRuntime() { return *legacy_; }
    // What the display tree asks of script objects; the script core puts its own queries behind it.
    LegacyClipQueries& clipQueries() { return *clipQueries_; }
    // The movies' way into the mixer; without it timelines play no sound.
    void setSoundServices(display::SoundServices* sound) { sound_ = sound; }
    // The platform's work once a frame, after the timelines advanced, in the order added (the
    // sound host's servicing, the shared objects' paced sends). A service leaves before it goes.
    void addFrameService(FrameService* service) { frameServices_.push_back(service); }
    void removeFrameService(FrameService* service) { std::erase(frameServices_, service); }
    // The pointer (or the primary touch) was reported at this view point, in pixels: pointer
    // events for script carry it, and the mouse position that scripts read follows it.
    void pointerMoved(int32_t x, int32_t y);

    // legacy::LegacyDisplayHost: the main list is the stage of first-generation content.
    display::DisplayList* stageList() override { return &mainList(); }
    void recalcStageLayout(display::DisplayList& list, int32_t reason) override;
    void hostCommand(const char* command, const char* argument) override;
    bool hasStageView(const display::DisplayList& list) override;
    bool isViewFullScreen(const display::DisplayList& list) override;
    void setViewFullScreen(display::DisplayList& list, bool fullScreen) override;
    bool fullScreenPermitted() override;
    display::SRECT fullScreenSourceRect() override;
    void setFullScreenSourceRect(const display::SRECT& rect) override;
    bool screenSize(const display::DisplayList& list, int32_t& width, int32_t& height, int32_t& orientationMode) override;
    bool debuggingEnabled() override;
    void showRedrawRegions(bool on, uint32_t argb) override { tree_.showRedrawRegions(on, argb); }
    render::BitmapDataServices* bitmapDataServices() override;
    legacy::CaptureDeviceList* captureDevices() override;
    void attachAudio(display::SObject* clip, const legacy::ScriptObject* source) override;
    display::SObject* placeChild(display::SObject* parent, const display::PlacementRecord& record) override;
    void removeChildAtDepth(display::SObject* parent, int32_t depth) override;
    void swapDepths(display::SObject* parent, int32_t depth, int32_t otherDepth) override;
    void startDrag(display::SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right,
                   int32_t bottom) override;
    void stopDrag() override;
    int32_t drawObject(render::PlayerBitmapData& bitmap, display::SObject& object, const display::MATRIX& matrix,
                       const display::ColorTransform& transform, uint8_t blendMode, const display::SRECT& clip) override;
    display::SObject* attachBitmap(display::SObject* parent, int32_t depth, render::PlayerBitmapData& bitmap, int32_t snapping,
                                   bool smoothing) override;
    bool deviceFontsBlocked() override;

    // display::PlayerServices
    bool fatalError() const override;
    void setFatalError(bool fatal) override;
    void reportBadContent() override;
    void addTimeline(display::ScriptThread* timeline) override;
    void removeTimeline(display::ScriptThread* timeline) override;
    void addStreamingTimeline(display::ScriptThread* timeline) override;
    void removeStreamingTimeline(display::ScriptThread* timeline) override;
    // Only the construction requests of placed sprites are kept: first-generation byte code has
    // no interpreter here.
    void queueActions(display::ActionRecord::Queue queue, const display::ActionRecord& record) override;
    void clipEventDispatched(display::ScriptThread* timeline, uint32_t event) override;
    display::SObject* placeObject(display::SObject* parent, const display::PlacementRecord& placement) override;
    display::SObject* modifyObject(display::SObject* parent, const display::PlacementRecord& placement) override;
    bool removeObjectAtDepth(display::SObject* parent, int32_t depth, display::ScriptThread* timeline) override;
    void setBackgroundColor(display::DisplayList* list, uint32_t rgb, int priority) override;
    void setTabIndex(display::SObject*, int32_t, int32_t) override {}
    void markDeviceFontText(display::DisplayList*) override {}
    std::unique_ptr<display::FontFace> openFontFace(const display::SCharacter& font) override;
    std::unique_ptr<display::LayerFilters> readFilterList(display::SwfReader& reader) override;
    void createBitmapCore(display::SCharacter* bitmap) override;
    display::SObject* displayRoot(display::DisplayList* list) override { return tree_.rootOf(list); }
    void bindTimeline(display::SObject* object, display::ScriptThread* timeline, bool) override;
    void beginUpdateBatch(display::DisplayList*) override {}
    void endUpdateBatch(display::DisplayList*) override {}
    std::unique_ptr<display::VideoAttachment> attachVideo(display::SObject& video) override;
    void notifyVideos(display::SObject* object, bool playing) override;
    void videoRenderStateDue(display::SObject* video, const char* status, const std::string* codecInfo) override;
    bool videoCodecInfoShown() const override;
    void markSkipNextAdvance(display::SObject* object) override;
    void beginRebuild(display::SObject* object) override;
    void endRebuild(display::SObject* object) override;
    int32_t nextRootNumber() override { return ++rootNumber_; }
    void removeMovie(display::ScriptPlayer*) override {}
    void setScriptTimeLimit(int32_t milliseconds) override;
    void setMaxRecursionDepth(int32_t) override {}
    bool soundEnabled() const override { return sound_ != nullptr; }
    double bufferTimeSeconds() const override;
    int64_t clockMs() const override;
    display::ScriptPlayer* rootMovie() const override;
    display::ScriptPlayer* firstLevel() const override;
    display::ScriptPlayer* firstLoaderMovie() const override;
    void setRootFrameRate(int32_t rateTimes10) override;
    void markVersion8Root() override {}
    void rootVersionRead(int32_t version) override;
    void notifyStageSize(int32_t width, int32_t height, int) override;
    bool isPrimaryPlayer() const override;
    bool shuttingDown() const override;
    int32_t currentContentVersion() const override;
    bool firstFrameShown() const override;
    void startPlay(display::ScriptPlayer* root) override;
    void recalcStageLayout(int reason) override;
    void startPreloads() override {}
    void logMessage(int, int, const std::string&) override {}
    int debuggingScriptKind() const override { return debuggingScriptKind_; }
    void setDebuggingScriptKind(int kind) override { debuggingScriptKind_ = kind; }
    bool debuggerMode() const override { return false; }
    void showUncompiledScriptAlert() override {}
    void queueUrlRequest(const std::string& url, uint32_t kind, display::ScriptPlayer* movie) override;
    void policyFileLoaded(const std::string&, const std::string&, const std::string&, uint32_t, const std::string&) override {}
    bool checkUrlSchemePolicy(const std::string& url, display::ScriptPlayer* importer) override;
    display::ScriptPlayer* findMovieByUrl(const std::string& url) override;
    int32_t loadIntoNewLevel(const std::string& url, display::ScriptPlayer* requester) override;
    display::ScriptPlayer* findMovieByLevel(int32_t level) override;
    // The configuration's "DisableQVM1Loading"; 0 (not configured) without process globals.
    int disableQvm1LoadingSetting() const override;
    bool scriptDisabledQvm1Loading() const override { return scriptDisabledQvm1Loading_; }
    // Security.disableQVM1Loading, set by permitted third-generation code.
    void setScriptDisabledQvm1Loading(bool disabled) { scriptDisabledQvm1Loading_ = disabled; }
    int32_t minimumContentVersion() const override { return 0; }
    bool enforcesLocalSandboxes() const override { return true; }
    void decodeVariables(display::ScriptPlayer*, const std::string&) override {}
    // "onData" of the object the load's movie feeds, with the text or undefined.
    void callOnData(display::ScriptPlayer* load, const std::string* text) override;
    void soundLoadBytes(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length, int mode) override;
    void soundLoadDone(display::ScriptPlayer* movie, bool success) override;
    void discardSoundMovie(display::ScriptPlayer* movie) override;
    int32_t levelOfTargetPath(const std::string& path) override;
    std::string takeMovieParameters() override { return std::string(); }
    display::MemoryAccounting* memoryAccounting() override { return nullptr; }
    int32_t parentContentVersion(display::SObject* object) override;
    display::ScriptVmServices* vmCore() override;
    // Made through the player's script-core factory on first need.
    display::ScriptVmServices* ensureVmCore() override;
    display::SoundServices* sound() override { return sound_; }
    display::SoundServices* soundServices() override { return sound_; }
    bool loadSound(const std::string& url, uint32_t flags, bool checkPolicyFile, std::shared_ptr<display::SoundLoadLink> link,
                   int32_t& loadId) override;
    // Only a player with a telemetry connection has them; no debugger connects to this player.
    display::DiagnosticsServices* diagnostics() override;
    // The debug-information files that came before the debugger session was made.
    void handOverDebugFiles(DebuggerSession& session);

    // display::DisplayEvents
    void dispatchEvent(display::SObject* target, const char* type, bool bubbles) override;
    void dispatchToSubtree(display::SObject* root, const char* type) override;
    void dispatchPointerEvent(display::SObject* target, const char* type, bool bubbles, const display::PointerEventDetail& detail) override;
    bool dispatchFocusEvent(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                            int32_t keyCode) override;
    // With a script core, every node that has a script object may have them.
    bool hasStageListeners(display::SObject* target) override;
    int scriptObjectState(display::SObject*) override { return 0; }
    bool excludedFromChildIndex(display::SObject*) override { return false; }
    void runConstructor(display::SObject* node) override;
    // Clip actions are reported; no handler runs here, so nothing holds an object back.
    bool dispatchClipEvent(display::SObject* node, uint32_t event) override;
    void createTextObject(display::SObject* node) override;
    void objectDestroyed(display::SObject* node) override;
    void focusLeft(display::DisplayList& list, display::SObject* object) override;

    // Key input for the node's script object; each answers true when a listener cancelled it,
    // false as well without a script core or a script object.
    bool dispatchKeyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                               int32_t keyLocation);
    bool dispatchEditEvent(display::SObject* target, const char* type);
    bool dispatchTextInputEvent(display::SObject* target, const std::u16string& text);
    bool dispatchSoftKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                   bool userTriggered, const display::SRECT& area);
    void dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text);
    // The user changed a field's text: a first-generation field bound to a variable stores it there
    // and calls the "<variable>_changed" method of the clip it stands on.
    void fieldEdited(display::SObject* field);

    // display::BitmapServices
    display::BitmapCache& bitmapCache() override { return bitmapCache_; }
    display::BitmapCache* pixelCache() override { return &bitmapCache_; }
    const codecs::PlayerRules& decoderRules() const override;
    const codecs::PlayerRules* bitmapSizeRules() const override { return &decoderRules(); }
    // Loaded texture containers are sized and drawn by the 3-D layer the host sets here.
    void setTextureImages(display::TextureImages* images) { textureImages_ = images; }
    display::TextureImages* loadedTextureImages() override { return textureImages_; }
    display::TextureImages* textureImages() override { return textureImages_; }
    const display::Layer3DProjector* layer3DProjector() const override;

    // FrameContent
    // The first streaming timeline with a display object and an open stream channel paces the
    // frames; none without sound output.
    bool findStreamPace(StreamPace& pace) override;
    void advanceTimelines(const void* soundSyncTimeline, bool applicationInactive) override;
    // The class constructors of the sprites placed since the last frame, in placement order.
    void runFrameActions() override;
    void ageCaches() override { bitmapCache_.tick(); }
    void releaseRenderCaches() override;
    void suspendVideos(bool suspended) override;
    void dispatchVideoEvents() override;
    // Calc, then a render of every list that has a rasterizer or GPU renderer to draw with.
    void renderViews() override;
    bool viewMetrics(display::DisplayList* list, ViewMetrics& view) override;
    const std::vector<display::DisplayList*>& displayLists() override { return lists_; }

    // LegacyStage
    display::SObject* displayRoot() override { return tree_.rootOf(nullptr); }
    int32_t movieVersion(const display::SObject* clip) override;
    int32_t currentFrame(const display::SObject* clip) override;
    int32_t frameCount(const display::SObject* clip) override;
    int32_t framesLoaded(const display::SObject* clip) override;
    int32_t findLabel(const display::SObject* clip, const char* label) override;
    void setNumericProperty(display::SObject* clip, int index, double value) override { tree_.setNumericProperty(clip, index, value); }
    const char* movieUrl(const display::SObject* clip) override;
    void gotoRootFrame(int32_t frame) override;
    display::SObject* duplicateClip(display::SObject* clip, const std::string& name, int32_t depth) override;
    void removeClip(display::SObject* clip) override;
    bool fillCapabilities(legacy::ScriptObject* capabilities) override;
    double capabilitiesHostNumber() override;
    bool usesCodePage() override;
    void requestUpdateAfterEvent() override;
    bool setPointerVisible(bool visible) override;
    bool scriptAccessAllowed() override;
    // First-generation code runs in the security context of the object it calls on, else the player's.
    storage::SharedObjectHost* sharedObjectHost(legacy::ScriptObject* caller, storage::SharedObjectOrigin& origin) override;
    LegacyNetworkHost* networkHost() override { return this; }
    PlayerMicrophones* microphones() override;
    CorePlayer* corePlayer() override { return &player_; }
    display::SObject* keyFocus() override { return mainList().focusedObject(); }
    const KeyEventRecord* lastKey() override;
    bool setKeyFocus(display::SObject* object) override;

    // LegacyNetworkHost
    net::SocketEngine* socketEngine() override;
    PolicyFileManager* socketPolicies() override;
    std::string contentUrl() override;
    bool contentTrusted() override;
    bool schemeAllowed(const std::string& url) override;
    bool socketsBarredTo(const std::string& host) override;
    int32_t networkClockMs() override;
    bool useCodepage() override;
    bool shuttingDown() override;
    net::LocalConnectionRegistry* localConnectionArea(bool perUser) override;
    int32_t localSandboxType() override;
    std::string applicationDomain() override;
    bool networkingBarred() override;

private:
    display::TextureImages* textureImages_ = nullptr;
    // The script core that an event of the node goes through, the event observed first; null
    // when the core or the node's script object is missing.
    PlayerQvmCore* eventCore(display::SObject* target, const char* type);
    // The pointer's last view point in the list's device units.
    display::SPOINT pointerInDevice(const display::DisplayList* list) const;
    // A device point on the list's stage, in twips.
    static display::SPOINT deviceToStage(display::DisplayList* list, display::SPOINT point);

    class VideoHost;
    struct VideoRenderState
    {
        display::SObject* video;
        std::string status;
        bool withCodec;
        std::string codecInfo;
    };

    // Each video object's attachment holds the host; only this holds it while there is none.
    bool hasVideos() const { return videoHost_.use_count() > 1; }

    CorePlayer& player_;
    // What the decoders of the movies' video objects ask of the player; they may outlive this.
    std::shared_ptr<VideoHost> videoHost_;
    // Due since the last frame step, one per object, and those being sent; an object that goes
    // takes its own away.
    std::vector<VideoRenderState> videoRenderStates_;
    std::vector<VideoRenderState> dispatchingRenderStates_;
    std::unique_ptr<display::DiagnosticsServices> diagnostics_;
    EventObserver observer_;
    display::SoundServices* sound_ = nullptr;
    std::vector<FrameService*> frameServices_;
    std::vector<display::ScriptThread*> timelines_;
    std::vector<display::ScriptThread*> streamingTimelines_;
    // Timelines of placed sprites waiting for their class constructor; null once gone.
    std::vector<display::ScriptThread*> pendingConstructions_;
    int32_t rootNumber_ = 0;
    int debuggingScriptKind_ = 2;
    bool scriptDisabledQvm1Loading_ = false;
    int32_t pointerViewX_ = 0;
    int32_t pointerViewY_ = 0;
    ViewMetrics view_;
    display::BitmapCache bitmapCache_;
    // Before the tree: deleting the tree's objects makes the runtime forget them.
    std::unique_ptr<LegacyRuntime> legacy_;
    // The bitmaps first-generation script attached, held by the nodes that show them until they go.
    std::unordered_map<const display::SObject*, std::unique_ptr<render::BitmapDataRef>> attachedBitmaps_;
    // Before the tree, which may still ask it while it goes.
    std::unique_ptr<LegacyClipQueries> clipQueries_;
    display::DisplayTree tree_{*this, *this};
    std::vector<display::DisplayList*> lists_{&tree_.mainList()};
};

} // namespace player
