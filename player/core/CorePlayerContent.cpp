#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyClipQueries.h"

#include "legacy/natives/LegacyTextFields.h"
#include "display/NetStreamCore.h"
#include "player/core/PlayerDrawAccess.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "player/core/PlayerTelemetry.h"
#include "display/DiagnosticsServices.h"

#include "display/ClipActions.h"
#include "display/DisplayList.h"
#include "display/PlacementRecord.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/SoundServices.h"
#include "display/StreamSoundState.h"
#include "display/SCharacter.h"
#include "display/bitmap/BitmapCharacter.h"
#include "media/video/EmbeddedVideo.h"
#include "media/video/VideoDecoder.h"
#include "fonts/scaler/ScaledFontFace.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerSession.h"
#include "player/ScriptPlayerHandle.h"
#include "legacy/natives/LegacySound.h"
#include "player/core/LegacyLoaders.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/URLPolicy.h"
#include "player/core/StageView.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"
#include "player/core/script/ScriptCoreFactory.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/SharedObjectOrigins.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectOrigin.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/geometry/StageLayer3DProjector.h"

#include <algorithm>
#include <strings.h>
#include <cstdint>
#include <utility>

namespace player {

namespace {

// The tag walker's diagnostics: telemetry when the player reports to a tool, the debugger's
// password when the application debugs.
class PlayerDiagnostics final : public display::DiagnosticsServices
{
public:
    explicit PlayerDiagnostics(CorePlayer& player) : player_(player) {}

    void setMovieId(display::ScriptPlayer*, const uint8_t*) override {}
    int debuggerTagState() const override { return player_.debuggerAllowed() ? tagState_ : kNoDebugger; }
    void setDebuggerTagState(int state) override { tagState_ = state; }
    bool debuggerAllowsPassword() const override { return player_.debuggerAllowed(); }
    void setDebuggerPassword(const std::string& password) override { player_.setDebuggerPassword(password); }
    void telemetryMetric(const char* name, int value) override
    {
        if (diag::Telemetry* telemetry = player_.telemetry())
            telemetry->sendValue(name, int32_t(value));
    }
    bool telemetryConnected() const override { return player_.telemetry() && player_.telemetry()->isConnected(); }
    void telemetryError(const char* metric, const char* text) override
    {
        if (diag::Telemetry* telemetry = player_.telemetry())
            telemetry->sendValue(metric, text);
    }
    void enableDetailedMetrics(const uint8_t* digest) override
    {
        if (PlayerTelemetry* session = player_.telemetrySession())
            session->startDetailedMetrics(digest);
    }
    // The movie plays on while its file comes: no first-generation byte code runs that a
    // breakpoint could stop on its way.
    bool waitingForDebugFile(display::ScriptPlayer*) const override { return false; }
    // A file that comes before the session exists waits for it.
    void debugFileLoaded(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length) override
    {
        if (DebuggerSession* session = player_.debuggerSession()) {
            session->debugFileLoaded(movie, bytes, length);
            return;
        }
        player::ScriptPlayerHandle* handle = movie->handle();
        ++handle->referenceCount;
        keptFiles_.emplace_back(handle, std::vector<uint8_t>(bytes, bytes + std::max(length, 0)));
    }
    void tagProcessed() override
    {
        if (DebuggerSession* session = player_.debuggerSession())
            session->tagProcessed();
    }
    void handOverDebugFiles(DebuggerSession& session)
    {
        for (auto& [handle, bytes] : std::exchange(keptFiles_, {})) {
            if (handle->movie)
                session.debugFileLoaded(handle->movie, bytes.data(), int32_t(bytes.size()));
            display::ScriptPlayer::releaseHandle(handle);
        }
    }
    ~PlayerDiagnostics() override
    {
        for (auto& kept : keptFiles_)
            display::ScriptPlayer::releaseHandle(kept.first);
    }

private:
    // Neither undecided nor a script version the debugger tags name.
    static constexpr int kNoDebugger = -1;
    // The first tag decides which script version's tags count.
    static constexpr int kUndecided = 2;

    CorePlayer& player_;
    int tagState_ = kUndecided;
    std::vector<std::pair<player::ScriptPlayerHandle*, std::vector<uint8_t>>> keptFiles_;
};

} // namespace

void CorePlayerContent::handOverDebugFiles(DebuggerSession& session)
{
    if (diagnostics_)
        static_cast<PlayerDiagnostics&>(*diagnostics_).handOverDebugFiles(session);
}

display::DiagnosticsServices* CorePlayerContent::diagnostics()
{
    // The root movie's loading asks first, before the first frame: its records count too.
    player_.startTelemetry();
    if (!player_.telemetry() && !player_.debuggerAllowed())
        return nullptr;
    if (!diagnostics_)
        diagnostics_ = std::make_unique<PlayerDiagnostics>(player_);
    return diagnostics_.get();
}

namespace {

std::string eventTargetName(const display::SObject* object)
{
    return object && object->hasName ? object->name : std::string("-");
}

// The child DisplayTree::removeObjectAtDepth takes away, found as it finds it; null for none.
display::SObject* childTakenAway(display::SObject* parent, int32_t depth, display::ScriptThread* timeline)
{
    if (!parent)
        return nullptr;
    display::SObject* child = parent->firstChild;
    if (timeline) {
        while (child && !(child->timeline == timeline && timeline->displayObject() == child))
            child = child->nextSibling;
    } else {
        while (child && child->depth < depth)
            child = child->nextSibling;
    }
    return child && child->depth == depth && !(child->flags & display::SObject::Busy) ? child : nullptr;
}

// Calls work with every video object of the subtree under object, object included.
template <typename Work>
void forEachVideo(display::SObject* object, const Work& work)
{
    for (; object; object = object->nextSibling) {
        if (display::VideoAttachment* video = object->aux().attachedVideo.get())
            work(*video);
        forEachVideo(object->firstChild, work);
    }
}

} // namespace

// Answers for the player until the movie side goes; after that for nothing.
class CorePlayerContent::VideoHost final : public media::VideoPlayerHost
{
public:
    explicit VideoHost(CorePlayerContent& content) : content_(&content) {}
    void detach() { content_ = nullptr; }

    void addActiveVideos(int32_t delta) override
    {
        if (content_)
            content_->player_.activeVideoCount += delta;
    }
    // The player shows frames while it has a screen.
    uint32_t presentationFlags() const override
    {
        ScreenInfo info;
        return content_ && content_->player_.screenInfo(info) ? 1 : 0;
    }
    bool useWorkerThreads() const override { return content_ && content_->player_.useWorkerThreads() != 0; }
    void screenPixelSize(int32_t& width, int32_t& height) const override
    {
        ScreenInfo info;
        if (content_)
            content_->player_.screenInfo(info);
        width = info.width;
        height = info.height;
    }
    bool hasGpuRenderer() const override { return content_ && content_->mainList().gpuRenderer != nullptr; }
    codecs::JobPool* jobPool() override { return content_ ? content_->player_.workerPool() : nullptr; }

private:
    CorePlayerContent* content_;
};

namespace {

// The first-generation values collect as the player's own collector does.
gc::CollectorSettings legacyCollectorSettings(const CorePlayer& player)
{
    const CTGlobals* globals = player.globals();
    return globals && globals->config ? globals->config->gcSettings.collectorSettings() : GCInitialSettings().collectorSettings();
}

} // namespace

CorePlayerContent::CorePlayerContent(CorePlayer& player)
    : player_(player),
      videoHost_(std::make_shared<VideoHost>(*this)),
      legacy_(std::make_unique<LegacyRuntime>(*this, 0, legacyCollectorSettings(player))),
      clipQueries_(std::make_unique<LegacyClipQueries>(*legacy_))
{
    tree_.scriptQueries = clipQueries_.get();
}

CorePlayerContent::~CorePlayerContent()
{
    videoHost_->detach();
}

bool CorePlayerContent::fatalError() const
{
    return player_.fatalError;
}

void CorePlayerContent::setFatalError(bool fatal)
{
    player_.setFatalError(fatal);
}

void CorePlayerContent::reportBadContent()
{
    player_.reportBadContent();
}

void CorePlayerContent::addTimeline(display::ScriptThread* timeline)
{
    timelines_.push_back(timeline);
}

void CorePlayerContent::removeTimeline(display::ScriptThread* timeline)
{
    timelines_.erase(std::remove(timelines_.begin(), timelines_.end(), timeline), timelines_.end());
    std::replace(pendingConstructions_.begin(), pendingConstructions_.end(), timeline,
                 static_cast<display::ScriptThread*>(nullptr));
    removeStreamingTimeline(timeline);
}

void CorePlayerContent::queueActions(display::ActionRecord::Queue queue, const display::ActionRecord& record)
{
    if (queue == display::ActionRecord::Actions && record.timeline && record.length == 0 &&
        record.priority == display::ActionRecord::kConstructionPriority)
        pendingConstructions_.push_back(record.timeline);
}

void CorePlayerContent::runFrameActions()
{
    // By index: a constructor may place clips whose requests join the end of the list.
    for (size_t i = 0; i < pendingConstructions_.size(); ++i) {
        display::ScriptThread* timeline = pendingConstructions_[i];
        if (display::SObject* node = timeline ? timeline->displayObject() : nullptr)
            runConstructor(node);
    }
    pendingConstructions_.clear();
}

void CorePlayerContent::runConstructor(display::SObject* node)
{
    if (!node->isScriptVmContent())
        legacy_->runConstructor(node);
}

void CorePlayerContent::addStreamingTimeline(display::ScriptThread* timeline)
{
    if (std::find(streamingTimelines_.begin(), streamingTimelines_.end(), timeline) == streamingTimelines_.end())
        streamingTimelines_.push_back(timeline);
}

void CorePlayerContent::removeStreamingTimeline(display::ScriptThread* timeline)
{
    streamingTimelines_.erase(std::remove(streamingTimelines_.begin(), streamingTimelines_.end(), timeline), streamingTimelines_.end());
}

bool CorePlayerContent::findStreamPace(StreamPace& pace)
{
    if (!sound_)
        return false;
    for (display::ScriptThread* timeline : streamingTimelines_) {
        const display::StreamSoundState& state = timeline->streamSoundState();
        if (!timeline->displayObject() || !state.channel || state.ended)
            continue;
        pace.timeline = timeline;
        pace.soundFrameLead = sound_->channelFrame(state.channel) - timeline->currentFrame();
        pace.samplesPerFrame = state.samplesPerFrame;
        pace.rateCode = state.rateCode();
        return true;
    }
    return false;
}

display::SObject* CorePlayerContent::placeObject(display::SObject* parent, const display::PlacementRecord& placement)
{
    display::SObject* placed = tree_.placeObject(parent, placement);
    if (DebuggerSession* session = player_.debuggerSession(); session && placed)
        session->displayObjectPlaced(placed);
    return placed;
}

display::SObject* CorePlayerContent::modifyObject(display::SObject* parent, const display::PlacementRecord& placement)
{
    return tree_.modifyObject(parent, placement);
}

bool CorePlayerContent::removeObjectAtDepth(display::SObject* parent, int32_t depth, display::ScriptThread* timeline)
{
    // A named instance the timeline takes away leaves its parent's field null while it is absent.
    PlayerQvmCore* core = player_.qvmCore();
    if (display::SObject* child = core && !player_.fatalError ? childTakenAway(parent, depth, timeline) : nullptr) {
        if (child->hasName && !(child->flags & display::SObject::NameNotPublished) && child->scriptObject() &&
            parent->scriptObject())
            core->api().withdrawInstanceName(parent, child);
    }
    return tree_.removeObjectAtDepth(parent, depth, timeline);
}

void CorePlayerContent::setBackgroundColor(display::DisplayList* list, uint32_t rgb, int priority)
{
    (list ? list : &tree_.mainList())->setBackgroundColor(rgb, priority);
}

std::unique_ptr<display::VideoAttachment> CorePlayerContent::attachVideo(display::SObject& video)
{
    return media::attachEmbeddedVideo(video, videoHost_);
}

void CorePlayerContent::notifyVideos(display::SObject* object, bool playing)
{
    // Every timeline's play, stop and goto comes here: without a video object, no subtree walk.
    if (!object || !hasVideos())
        return;
    if (display::VideoAttachment* video = object->aux().attachedVideo.get())
        video->setPlaying(playing);
    forEachVideo(object->firstChild, [playing](display::VideoAttachment& video) { video.setPlaying(playing); });
}

void CorePlayerContent::videoRenderStateDue(display::SObject* video, const char* status, const std::string* codecInfo)
{
    VideoRenderState state {video, status, codecInfo != nullptr, codecInfo ? *codecInfo : std::string()};
    for (VideoRenderState& due : videoRenderStates_) {
        if (due.video == video) {
            due = std::move(state);
            return;
        }
    }
    videoRenderStates_.push_back(std::move(state));
}

bool CorePlayerContent::videoCodecInfoShown() const
{
    return player_.isRootFromVendorDomain();
}

void CorePlayerContent::dispatchVideoEvents()
{
    dispatchingRenderStates_.swap(videoRenderStates_);
    for (size_t i = 0; i < dispatchingRenderStates_.size(); ++i) {
        // A copy: what a listener does may reach the list.
        const VideoRenderState state = dispatchingRenderStates_[i];
        if (!state.video)
            continue;
        if (PlayerQvmCore* core = eventCore(state.video, "renderState"))
            core->api().dispatchVideoRenderState(state.video, state.status.c_str(), state.withCodec ? &state.codecInfo : nullptr);
    }
    dispatchingRenderStates_.clear();
}

void CorePlayerContent::suspendVideos(bool suspended)
{
    if (!hasVideos())
        return;
    for (display::DisplayList* list : lists_)
        forEachVideo(tree_.rootOf(list), [suspended](display::VideoAttachment& video) { video.setSuspended(suspended); });
}

void CorePlayerContent::createBitmapCore(display::SCharacter* bitmap)
{
    display::attachBitmapCore(*bitmap, *this);
}

void CorePlayerContent::bindTimeline(display::SObject* object, display::ScriptThread* timeline, bool qs3)
{
    tree_.bindTimeline(object, timeline);
    // A level's root clip exists only once its first frame is placed: the variable goes on then.
    display::ScriptPlayer* movie = timeline->movie();
    if (qs3 || !movie || static_cast<display::ScriptThread*>(movie) != timeline)
        return;
    for (display::ScriptPlayer* level = player_.levels; level; level = level->nextLevel) {
        if (level == movie) {
            player_.setVersionVariable(movie);
            return;
        }
    }
}

void CorePlayerContent::markSkipNextAdvance(display::SObject* object)
{
    display::DisplayTree::markSubtreeSkipAdvance(object);
}

void CorePlayerContent::beginRebuild(display::SObject* object)
{
    if (object)
        (object->displayList() ? *object->displayList() : tree_.mainList()).beginRebuild(0, object);
}

void CorePlayerContent::endRebuild(display::SObject* object)
{
    if (object)
        (object->displayList() ? *object->displayList() : tree_.mainList()).endRebuild(0);
}

void CorePlayerContent::setScriptTimeLimit(int32_t milliseconds)
{
    player_.setScriptTimeLimit(milliseconds);
}

double CorePlayerContent::bufferTimeSeconds() const
{
    return player_.soundBufferTime;
}

int64_t CorePlayerContent::clockMs() const
{
    return player_.clockMs();
}

display::ScriptPlayer* CorePlayerContent::rootMovie() const
{
    return player_.levels;
}

display::ScriptPlayer* CorePlayerContent::firstLevel() const
{
    return player_.levels;
}

display::ScriptPlayer* CorePlayerContent::firstLoaderMovie() const
{
    return player_.loaderMovies;
}

void CorePlayerContent::setRootFrameRate(int32_t rateTimes10)
{
    player_.framePeriodMs = rateTimes10 > 0 ? 10000.0 / rateTimes10 : 0;
}

void CorePlayerContent::rootVersionRead(int32_t version)
{
    legacy_->setVersionMovieVersion(version);
}

void CorePlayerContent::notifyStageSize(int32_t width, int32_t height, int)
{
    player_.rootMovieWidth = width;
    player_.rootMovieHeight = height;
}

bool CorePlayerContent::isPrimaryPlayer() const
{
    return player_.rootPlayer == &player_;
}

bool CorePlayerContent::shuttingDown() const
{
    return player_.destroying;
}

int32_t CorePlayerContent::currentContentVersion() const
{
    return player_.swfVersion();
}

bool CorePlayerContent::firstFrameShown() const
{
    return player_.movieStarted;
}

void CorePlayerContent::startPlay(display::ScriptPlayer* root)
{
    // Once per root movie (a reset clears movieStarted for the next level-0 load); a loader's
    // content builds its first frame the same way but starts nothing.
    if (player_.movieStarted || root != player_.levels)
        return;
    tree_.mainList().rootMovie = root;
    // The header's exact rate, not the tenths the stage set-up reports.
    if (root->frameRate() > 0)
        player_.framePeriodMs = 1000.0 / root->frameRate();
    player_.rootContentVersion = root->version();
    player_.rootMovieUrl = root->resolvedUrl();
    player_.movieStarted = true;
    player_.reportSwfStart();
    // The first frame was built while the movie loaded: its script objects and frame scripts
    // come with it, before the clock runs the next frame.
    if (PlayerQvmCore* core = player_.qvmCore())
        core->executeQueued(lists_);
}

void CorePlayerContent::recalcStageLayout(int reason)
{
    player_.recalcStageLayout(&tree_.mainList(), reason);
}

void CorePlayerContent::recalcStageLayout(display::DisplayList& list, int32_t reason)
{
    player_.recalcStageLayout(&list, reason);
}

void CorePlayerContent::hostCommand(const char* command, const char* argument)
{
    player_.hostCommand(command, argument);
}

bool CorePlayerContent::hasStageView(const display::DisplayList& list)
{
    return player_.viewOfStage(list) != nullptr;
}

bool CorePlayerContent::isViewFullScreen(const display::DisplayList& list)
{
    StageView* view = player_.viewOfStage(list);
    return view && view->isFullScreen();
}

void CorePlayerContent::setViewFullScreen(display::DisplayList& list, bool fullScreen)
{
    if (StageView* view = player_.viewOfStage(list))
        view->setFullScreen(fullScreen, false);
}

bool CorePlayerContent::fullScreenPermitted()
{
    return player_.fullScreenAllowed() || player_.interactiveFullScreenAllowed();
}

display::SRECT CorePlayerContent::fullScreenSourceRect()
{
    return player_.fullScreenSourceRect;
}

void CorePlayerContent::setFullScreenSourceRect(const display::SRECT& rect)
{
    player_.setFullScreenSourceRect(rect);
}

bool CorePlayerContent::screenSize(const display::DisplayList& list, int32_t& width, int32_t& height, int32_t& orientationMode)
{
    ScreenInfo screen;
    if (!player_.viewOfStage(list) || !player_.screenInfo(screen))
        return false;
    width = screen.width;
    height = screen.height;
    orientationMode = 0;
    return true;
}

render::BitmapDataServices* CorePlayerContent::bitmapDataServices()
{
    return &player_.bitmapDataServices();
}

legacy::CaptureDeviceList* CorePlayerContent::captureDevices()
{
    return &player_.captureDevices();
}

void CorePlayerContent::attachAudio(display::SObject* clip, const legacy::ScriptObject* source)
{
    if (PlayerMicrophones* devices = microphones())
        devices->attachLegacyAudio(clip, source);
}

display::SObject* CorePlayerContent::placeChild(display::SObject* parent, const display::PlacementRecord& record)
{
    return parent ? tree_.placeObject(parent, record) : nullptr;
}

void CorePlayerContent::removeChildAtDepth(display::SObject* parent, int32_t depth)
{
    if (parent)
        removeObjectAtDepth(parent, depth, nullptr);
}

void CorePlayerContent::swapDepths(display::SObject* parent, int32_t depth, int32_t otherDepth)
{
    tree_.swapDepth(parent, depth, parent, otherDepth);
}

void CorePlayerContent::startDrag(display::SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom)
{
    tree_.pointer.startDrag(object, lockCenter, hasBounds, left, top, right, bottom);
}

void CorePlayerContent::stopDrag()
{
    player_.stopDrag();
}

int32_t CorePlayerContent::drawObject(render::PlayerBitmapData& bitmap, display::SObject& object, const display::MATRIX& matrix,
                                      const display::ColorTransform& transform, uint8_t blendMode, const display::SRECT& clip)
{
    render::PlayerBitmapData::ObjectDraw draw;
    draw.matrix = matrix;
    draw.transform = transform;
    if (blendMode != 1)
        draw.blendMode = blendMode;
    draw.clip = clip;
    PlayerDrawAccess access(player_.systemServices);
    display::SecurityViolation violation;
    display::DisplayList* list = object.displayList();
    return bitmap.drawObject(object, list ? *list : mainList(), draw, access, player_.rootSecurityContext(), violation);
}

display::SObject* CorePlayerContent::attachBitmap(display::SObject* parent, int32_t depth, render::PlayerBitmapData& bitmap,
                                                  int32_t snapping, bool smoothing)
{
    using display::SCharacter;
    display::ScriptPlayer* movie = parent && parent->character ? parent->character->movie : nullptr;
    if (!movie)
        return nullptr;
    const display::SRECT bounds{0, bitmap.width() * 20, 0, bitmap.height() * 20};
    auto image = std::make_unique<SCharacter>(movie, SCharacter::bitmapShapeId, SCharacter::Bitmap);
    image->flags = SCharacter::privateRecord;
    // The node's reference keeps the bitmap alive while the image shows it.
    image->bitmapCore = std::shared_ptr<display::SBitmapCore>(&bitmap, [](display::SBitmapCore*) {});
    image->bounds = image->edgeBounds = bounds;
    auto shape = std::make_unique<SCharacter>(movie, SCharacter::bitmapShapeId, SCharacter::BitmapShape);
    shape->flags = SCharacter::privateRecord;
    shape->bitmap = movie->adoptPrivateCharacter(std::move(image));
    shape->bounds = shape->edgeBounds = bounds;
    shape->pixelSnapping = static_cast<uint8_t>(snapping);
    shape->smoothing = smoothing;
    display::PlacementRecord placement;
    placement.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::HasMatrix |
                      display::PlacementRecord::HasColorTransform | display::PlacementRecord::ScriptCreated;
    placement.depth = depth;
    placement.character = movie->adoptPrivateCharacter(std::move(shape));
    placement.matrix = display::MATRIX::identity(false);
    placement.movieVersion = movie->version();
    removeObjectAtDepth(parent, depth, nullptr);
    display::SObject* made = tree_.placeObject(parent, placement);
    if (!made)
        return nullptr;
    auto reference = std::make_unique<render::BitmapDataRef>(&bitmap, made, placement.character);
    reference->pixelSnapping = snapping;
    reference->smoothing = smoothing;
    attachedBitmaps_[made] = std::move(reference);
    return made;
}

bool CorePlayerContent::deviceFontsBlocked()
{
    const CTGlobals* globals = player_.globals();
    const ConfigSettings* config = globals ? globals->config : nullptr;
    return config && config->isDeviceFontEnumerationDisabled(nullptr);
}

bool CorePlayerContent::debuggingEnabled()
{
    return player_.globals() && player_.globals()->debuggerMode;
}

void CorePlayerContent::queueUrlRequest(const std::string& url, uint32_t kind, display::ScriptPlayer* movie)
{
    auto* request = new URLRequest(&player_);
    request->url = url;
    request->flags = kind;
    request->target = "_level" + std::to_string(movie ? movie->layer() : 0);
    request->securityContext = player_.rootSecurityContext();
    player_.addUrlRequest(request);
}

bool CorePlayerContent::checkUrlSchemePolicy(const std::string& url, display::ScriptPlayer*)
{
    return player_.checkUrlSchemePolicy(url, player_.rootSecurityContext(), CorePlayer::policyMovie, false) == CorePlayer::policyAllowed;
}

display::ScriptPlayer* CorePlayerContent::findMovieByUrl(const std::string& url)
{
    return player_.findMovieByUrl(url, player_.rootSecurityContext());
}

int32_t CorePlayerContent::loadIntoNewLevel(const std::string& url, display::ScriptPlayer* requester)
{
    const std::string referrer = requester ? requester->resolvedUrl() : player_.rootMovieUrl;
    return player_.loadIntoNewLevel(url, referrer, player_.rootSecurityContext(), requester);
}

display::ScriptPlayer* CorePlayerContent::findMovieByLevel(int32_t level)
{
    for (display::ScriptPlayer* movie = player_.levels; movie; movie = movie->nextLevel) {
        if (movie->layer() == level)
            return movie;
    }
    return player_.findMovieByLevel(level);
}

int CorePlayerContent::disableQvm1LoadingSetting() const
{
    const CTGlobals* globals = player_.globals();
    return globals && globals->config ? globals->config->disableQvm1Loading : 0;
}

void CorePlayerContent::callOnData(display::ScriptPlayer* load, const std::string* text)
{
    auto* receiver = static_cast<legacy::ScriptObject*>(load ? load->dataReceiver() : nullptr);
    if (!receiver)
        return;
    LegacyRuntime& runtime = legacyRuntime();
    runtime.callWithArguments(receiver, "onData", {text ? runtime.string(text->c_str()) : legacy::ScriptAtom::undefined()});
}

void CorePlayerContent::soundLoadBytes(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length, int mode)
{
    const std::shared_ptr<display::SoundLoadLink>& link = movie->soundLoad();
    if (link && link->soundObject)
        legacy::LegacySound::scanId3(&legacyRuntime(), static_cast<legacy::ScriptObject*>(link->soundObject), bytes, length, mode);
}

void CorePlayerContent::soundLoadDone(display::ScriptPlayer* movie, bool success)
{
    const std::shared_ptr<display::SoundLoadLink>& link = movie->soundLoad();
    if (!link || !link->soundObject)
        return;
    LegacyRuntime& runtime = legacyRuntime();
    runtime.callWithArguments(static_cast<legacy::ScriptObject*>(link->soundObject), "onLoad", {legacy::ScriptAtom::makeBool(success)});
}

void CorePlayerContent::discardSoundMovie(display::ScriptPlayer* movie)
{
    player_.retireSoundMovie(movie);
}

bool CorePlayerContent::loadSound(const std::string& url, uint32_t flags, bool checkPolicyFile,
                                  std::shared_ptr<display::SoundLoadLink> link, int32_t& loadId)
{
    loadId = player_.importLevelCounter++;
    return queueSoundLoad(player_, url, flags, checkPolicyFile, std::move(link), loadId);
}

int32_t CorePlayerContent::levelOfTargetPath(const std::string& path)
{
    return levelOfTargetName(path);
}

int32_t CorePlayerContent::parentContentVersion(display::SObject* object)
{
    display::SObject* parent = object ? object->parent : nullptr;
    if (!parent)
        return -1;
    display::ScriptThread* timeline = parent->ownTimeline.get();
    return timeline && timeline->movie() ? timeline->movie()->version() : -1;
}

void CorePlayerContent::dispatchEvent(display::SObject* target, const char* type, bool bubbles)
{
    display::PointerEventDetail atPointer;
    atPointer.point = pointerInDevice(target ? target->displayList() : nullptr);
    dispatchPointerEvent(target, type, bubbles, atPointer);
}

PlayerQvmCore* CorePlayerContent::eventCore(display::SObject* target, const char* type)
{
    if (observer_)
        observer_(std::string("  event ") + type + " " + eventTargetName(target));
    PlayerQvmCore* core = player_.qvmCore();
    return core && target && target->scriptObject() ? core : nullptr;
}

void CorePlayerContent::dispatchPointerEvent(display::SObject* target, const char* type, bool bubbles,
                                             const display::PointerEventDetail& detail)
{
    PlayerQvmCore* core = eventCore(target, type);
    if (!core)
        return;
    const display::SPOINT stage = deviceToStage(target->displayList(), detail.point);
    core->api().dispatchDisplayEvent(target, type, bubbles, stage.x, stage.y, detail);
}

bool CorePlayerContent::dispatchFocusEvent(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                                           int32_t keyCode)
{
    PlayerQvmCore* core = eventCore(target, type);
    return core && core->api().dispatchFocusEvent(target, type, related, cancelable, keyCode);
}

bool CorePlayerContent::dispatchKeyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode,
                                              int32_t keyCode, int32_t keyLocation)
{
    PlayerQvmCore* core = eventCore(target, type);
    return core && core->api().dispatchKeyboardEvent(target, type, cancelable, charCode, keyCode, keyLocation);
}

bool CorePlayerContent::dispatchEditEvent(display::SObject* target, const char* type)
{
    PlayerQvmCore* core = eventCore(target, type);
    return core && core->api().dispatchEditEvent(target, type);
}

void CorePlayerContent::dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text)
{
    if (PlayerQvmCore* core = eventCore(field, type))
        core->api().dispatchTextFieldEvent(field, type, text);
}

bool CorePlayerContent::dispatchTextInputEvent(display::SObject* target, const std::u16string& text)
{
    PlayerQvmCore* core = eventCore(target, "textInput");
    return core && core->api().dispatchTextInputEvent(target, text);
}

bool CorePlayerContent::dispatchSoftKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                                  bool userTriggered, const display::SRECT& area)
{
    PlayerQvmCore* core = eventCore(target, type);
    return core && core->api().dispatchSoftKeyboardEvent(target, type, cancelable, related, userTriggered, area);
}

void CorePlayerContent::pointerMoved(int32_t x, int32_t y)
{
    pointerViewX_ = x;
    pointerViewY_ = y;
    const display::SPOINT stage = deviceToStage(&mainList(), pointerInDevice(&mainList()));
    legacy_->pointerX = stage.x;
    legacy_->pointerY = stage.y;
}

display::SPOINT CorePlayerContent::pointerInDevice(const display::DisplayList* list) const
{
    // The pointer's view pixels are device units over the pixel scale.
    return list ? display::SPOINT {pointerViewX_ * list->pixelScale(), pointerViewY_ * list->pixelScale()} : display::SPOINT();
}

display::SPOINT CorePlayerContent::deviceToStage(display::DisplayList* list, display::SPOINT point)
{
    // The stage matrix maps the stage's twips to device units.
    display::MATRIX toStage;
    if (!list || !list->stageMatrix().invert(toStage, false))
        return {};
    return toStage.transformPoint(point);
}

void CorePlayerContent::dispatchToSubtree(display::SObject* root, const char* type)
{
    if (observer_)
        observer_(std::string("  event ") + type + " " + eventTargetName(root) + " and below");
    if (PlayerQvmCore* core = player_.qvmCore())
        core->api().dispatchDisplayEventToSubtree(root, type);
}

bool CorePlayerContent::hasStageListeners(display::SObject* target)
{
    return player_.qvmCore() && target && target->scriptObject();
}

const codecs::PlayerRules& CorePlayerContent::decoderRules() const
{
    return player_;
}

const display::Layer3DProjector* CorePlayerContent::layer3DProjector() const
{
    return &render::StageLayer3DProjector::instance();
}

void CorePlayerContent::advanceTimelines(const void*, bool)
{
    // A copy: a timeline that ends may leave the list while it advances.
    std::vector<display::ScriptThread*> timelines = timelines_;
    for (auto it = timelines.rbegin(); it != timelines.rend(); ++it) {
        if (std::find(timelines_.begin(), timelines_.end(), *it) == timelines_.end())
            continue;
        (*it)->advance(1, false);
    }
    for (FrameService* service : frameServices_)
        service->serviceFrame();
    legacy_->networkTick();
    player_.serviceListeners.tickAll();
    legacy_->showChangedVariables();
    legacy_->endFrame();
}

bool CorePlayerContent::fillCapabilities(legacy::ScriptObject* capabilities)
{
    player_.setCapabilityMembers(player_.capabilities, capabilities);
    player_.addPlatformCapabilities(*legacy_, capabilities);
    return true;
}

bool CorePlayerContent::setPointerVisible(bool visible)
{
    return player_.showMouse(visible);
}

bool CorePlayerContent::setKeyFocus(display::SObject* object)
{
    mainList().setFocus(object, display::DisplayList::FocusByScript);
    return true;
}

const KeyEventRecord* CorePlayerContent::lastKey()
{
    return player_.currentKey ? &*player_.currentKey : nullptr;
}

void CorePlayerContent::requestUpdateAfterEvent()
{
    player_.updateAfterEventRequested = true;
}

bool CorePlayerContent::usesCodePage()
{
    return player_.useCodePage;
}

double CorePlayerContent::capabilitiesHostNumber()
{
    const CTGlobals* globals = player_.globals();
    return globals ? globals->reservedEight : 0;
}

bool CorePlayerContent::scriptAccessAllowed()
{
    return player_.isScriptAccessAllowed(player_.rootSecurityContext(), false);
}

storage::SharedObjectHost* CorePlayerContent::sharedObjectHost(legacy::ScriptObject* caller, storage::SharedObjectOrigin& origin)
{
    PlayerSystemServices* services = player_.systemServices;
    storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr;
    if (!host)
        return nullptr;
    SecurityContext* context = player_.securityContextOf(caller);
    origin = sharedObjectOrigin(*services, context ? context : player_.rootSecurityContext(), *host);
    return host;
}

PlayerMicrophones* CorePlayerContent::microphones()
{
    if (player_.microphones)
        return player_.microphones.get();
    return player_.systemServices ? player_.systemServices->microphones() : nullptr;
}

net::SocketEngine* CorePlayerContent::socketEngine()
{
    return player_.systemServices ? player_.systemServices->socketEngine() : nullptr;
}

PolicyFileManager* CorePlayerContent::socketPolicies()
{
    PlayerSystemServices* services = player_.systemServices;
    if (!services)
        return nullptr;
    const int32_t sandbox = services->sandboxType(player_.rootSecurityContext());
    const bool needsGrant = sandbox == PlayerSystemServices::kRemote || sandbox == PlayerSystemServices::kLocalWithNetwork;
    return needsGrant ? services->policyFiles() : nullptr;
}

std::string CorePlayerContent::contentUrl()
{
    PlayerSystemServices* services = player_.systemServices;
    return services ? services->contextUrl(player_.rootSecurityContext()) : player_.rootMovieUrl;
}

bool CorePlayerContent::contentTrusted()
{
    PlayerSystemServices* services = player_.systemServices;
    if (!services)
        return false;
    const int32_t sandbox = services->sandboxType(player_.rootSecurityContext());
    return sandbox == PlayerSystemServices::kLocalTrusted || sandbox == PlayerSystemServices::kApplication;
}

bool CorePlayerContent::schemeAllowed(const std::string& url)
{
    return player_.checkUrlSchemePolicy(url, player_.rootSecurityContext(), CorePlayer::policyOther, false) == CorePlayer::policyAllowed;
}

bool CorePlayerContent::socketsBarredTo(const std::string& host)
{
    const ConfigSettings* config = player_.globals() ? player_.globals()->config : nullptr;
    if (!config || !config->disableSockets)
        return false;
    for (const SkellanString& allowed : config->enableSocketsTo)
        if (allowed.text() && strcasecmp(allowed.text(), host.c_str()) == 0)
            return false;
    return true;
}

int32_t CorePlayerContent::networkClockMs()
{
    return player_.clockMs();
}

bool CorePlayerContent::useCodepage()
{
    return player_.useCodePage;
}

bool CorePlayerContent::shuttingDown()
{
    return player_.destroying;
}

net::LocalConnectionRegistry* CorePlayerContent::localConnectionArea(bool perUser)
{
    return player_.systemServices ? player_.systemServices->localConnectionArea(perUser) : nullptr;
}

int32_t CorePlayerContent::localSandboxType()
{
    PlayerSystemServices* services = player_.systemServices;
    // The local connections number application content 5 and the runtime 4.
    switch (services ? services->sandboxType(player_.rootSecurityContext()) : PlayerSystemServices::kRemote) {
    case PlayerSystemServices::kLocalWithFile:
        return 1;
    case PlayerSystemServices::kLocalWithNetwork:
        return 2;
    case PlayerSystemServices::kLocalTrusted:
        return 3;
    case PlayerSystemServices::kRuntime:
        return 4;
    case PlayerSystemServices::kApplication:
        return 5;
    default:
        return 0;
    }
}

std::string CorePlayerContent::applicationDomain()
{
    PlayerSystemServices* services = player_.systemServices;
    if (!services || services->sandboxType(player_.rootSecurityContext()) != PlayerSystemServices::kApplication)
        return {};
    const std::string id = services->applicationId();
    return id.empty() ? std::string() : "app#" + id;
}

bool CorePlayerContent::networkingBarred()
{
    return player_.allowNetworkingMode() == 2;
}

void CorePlayerContent::releaseRenderCaches()
{
    bitmapCache_.purgeBytes(UINT32_MAX);
}

void CorePlayerContent::renderViews()
{
    for (display::DisplayList* list : lists_) {
        StageView* view = player_.viewOfStage(*list);
        if (view && view->renderStage())
            continue;
        if (list->rasterizer || list->gpuRenderer)
            list->render();
        else
            list->calc();
    }
}

void CorePlayerContent::setView(int32_t width, int32_t height)
{
    view_.width = width;
    view_.height = height;
    player_.recalcStageLayout(&tree_.mainList(), 0);
}

bool CorePlayerContent::viewMetrics(display::DisplayList* list, ViewMetrics& view)
{
    if (list != &tree_.mainList() || view_.width <= 0 || view_.height <= 0)
        return false;
    view = view_;
    return true;
}

void CorePlayerContent::clipEventDispatched(display::ScriptThread* timeline, uint32_t event)
{
    // Uncached: objects come and go between reports.
    if (observer_)
        observer_("  clip event " + std::to_string(display::clipEventNumber(event)) + " " +
                  targetPath(timeline->displayObject()));
}

std::string CorePlayerContent::targetPath(display::SObject* object)
{
    return legacy_->getTargetPath(object, '/', 1);
}

bool CorePlayerContent::dispatchClipEvent(display::SObject* node, uint32_t event)
{
    // A clip with clip actions reports the events it hears itself; other objects are reported here.
    display::ScriptThread* timeline = node->ownTimeline.get();
    if (observer_ && !(timeline && timeline->hasClipActions()))
        observer_("  clip event " + std::to_string(display::clipEventNumber(event)) + " " + targetPath(node));
    if (timeline)
        timeline->dispatchClipEvent(event);
    return false;
}

void CorePlayerContent::createTextObject(display::SObject* node)
{
    // A field bound to a variable shows it from the end of this frame on.
    if (legacy::LegacyTextFields::Field* field = legacy_->textFields().create(*node); field && !field->variable.empty())
        legacy_->context().noteVariablesChanged();
}

void CorePlayerContent::fieldEdited(display::SObject* field)
{
    const legacy::LegacyTextFields::Field* bound = legacy_->textFields().find(field);
    if (!bound || bound->variable.empty())
        return;
    const std::string handler = bound->variable + "_changed";
    legacy_->textFields().storeVariable(*legacy_, *field);
    // The clip the field stands on hears of the change through its "<variable>_changed" method.
    if (field->parent)
        legacy_->callMethod(legacy_->clipObject(field->parent), handler.c_str(), nullptr, 0);
}

void CorePlayerContent::objectDestroyed(display::SObject* node)
{
    std::erase_if(videoRenderStates_, [node](const VideoRenderState& state) { return state.video == node; });
    for (VideoRenderState& state : dispatchingRenderStates_)
        if (state.video == node)
            state.video = nullptr;
    if (DebuggerSession* session = player_.debuggerSession())
        session->displayObjectRemoved(node);
    legacy_->forgetClip(node);
    attachedBitmaps_.erase(node);
    if (PlayerQvmCore* core = player_.qvmCore())
        core->forgetNode(node);
    if (StageView* view = player_.viewOfStage(mainList()))
        view->objectDestroyed(node);
}

void CorePlayerContent::focusLeft(display::DisplayList& list, display::SObject* object)
{
    if (StageView* view = player_.viewOfStage(list))
        view->setSoftKeyboardTarget(object);
}

display::ScriptVmServices* CorePlayerContent::vmCore()
{
    return player_.qvmCore();
}

display::ScriptVmServices* CorePlayerContent::ensureVmCore()
{
    if (!player_.qvmCore() && player_.scriptCoreFactory)
        player_.adoptQvmCore(player_.scriptCoreFactory->makeScriptCore(player_));
    return player_.qvmCore();
}

const char* CorePlayerContent::movieUrl(const display::SObject* clip)
{
    const display::ScriptPlayer* movie = clip->timeline ? clip->timeline->movie() : nullptr;
    return movie ? movie->resolvedUrl().c_str() : nullptr;
}

int32_t CorePlayerContent::movieVersion(const display::SObject* clip)
{
    return clip->swfVersion();
}

int32_t CorePlayerContent::currentFrame(const display::SObject* clip)
{
    return clip->timeline ? clip->timeline->currentFrame() : 0;
}

int32_t CorePlayerContent::frameCount(const display::SObject* clip)
{
    return clip->timeline ? clip->timeline->frameCount() : 1;
}

int32_t CorePlayerContent::framesLoaded(const display::SObject* clip)
{
    return frameCount(clip);
}

void CorePlayerContent::gotoRootFrame(int32_t frame)
{
    display::ScriptPlayer* root = rootMovie();
    if (!root)
        return;
    root->gotoFrame(frame);
    if (player_.doPlayNesting > 0)
        return;
    runFrameActions();
    renderViews();
}

display::SObject* CorePlayerContent::duplicateClip(display::SObject* clip, const std::string& name, int32_t depth)
{
    display::ScriptThread* parentTimeline = clip->parent ? clip->parent->timeline : nullptr;
    return parentTimeline && clip->timeline ? parentTimeline->duplicateClip(clip->timeline, name, depth, nullptr) : nullptr;
}

void CorePlayerContent::removeClip(display::SObject* clip)
{
    if (clip->parent == displayRoot())
        player_.unloadLevel(clip->depth);
    else if (clip->parent)
        removeObjectAtDepth(clip->parent, clip->depth, nullptr);
}

int32_t CorePlayerContent::findLabel(const display::SObject* clip, const char* label)
{
    return clip->timeline ? clip->timeline->findLabel(label, 0, false) : -1;
}

std::unique_ptr<display::FontFace> CorePlayerContent::openFontFace(const display::SCharacter& font)
{
    const uint8_t* bytes = font.movie ? font.movie->movieBytes() : nullptr;
    if (!bytes || !font.data.present() || font.data.length <= 0)
        return nullptr;
    return fonts::ScaledFontFace::openCopy(bytes + font.data.position, uint32_t(font.data.length));
}

std::unique_ptr<display::LayerFilters> CorePlayerContent::readFilterList(display::SwfReader& reader)
{
    return render::readMovieFilterList(reader);
}

} // namespace player
