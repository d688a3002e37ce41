#include "platform/ios/runner/MovieRunner.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/backend/sdl/SdlAudioSink.h"
#include "platform/host/backend/sdl/SdlClipboard.h"
#include "platform/host/backend/sdl/SdlWindow.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/Host.h"
#include "platform/host/uikit/Pasteboard.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/WebView.h"
#include "platform/host/core/SystemClock.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/foundation/AbsoluteTime.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/location/LocationManager.h"
#include "platform/host/quartz/MediaTime.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "platform/host/uikit/Accelerometer.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/uikit/TextControlDrawing.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/host/uikit/TouchInput.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/app/ApplicationServices.h"
#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerDebugSession.h"
#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/app/PlayerStage3DSlot.h"
#include "platform/ios/app/PlayerStageVideoServices.h"
#include "platform/ios/app/PlayerTextEditServices.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/process/SpawnTaskHandler.h"
#include "platform/ios/runner/RunStats.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/GPUDisplayServices.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "platform/ios/shell/StageComposition.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/core/CorePlayerContent.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/PixelRows.h"
#include "render/soft/frames/FramePngWriter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "stage3d/ShaderTranslator.h"
#include "stage3d/qtf/QtfImage.h"
#include "text/gpu/GLDeviceTextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

namespace {

// A sensor line of the input: to the device's accelerometer or its location managers. Fixes and
// headings are not traced: they stay out of every log.
void deliverSensorLine(const host::InputEvent& event)
{
    using Kind = host::InputEvent::Kind;
    switch (event.kind) {
    case Kind::accel:
        ui::Accelerometer::shared().deliver({ca::currentMediaTime(), event.readings[0], event.readings[1], event.readings[2]});
        break;
    case Kind::location: {
        cl::Location fix;
        fix.latitude = event.readings[0];
        fix.longitude = event.readings[1];
        fix.altitude = event.readings[2];
        fix.horizontalAccuracy = event.readings[3];
        fix.verticalAccuracy = event.readings[4];
        fix.speed = event.readings[5];
        fix.timestamp = ns::absoluteTimeGetCurrent();
        cl::LocationManager::deliverLocation(fix);
        break;
    }
    case Kind::heading:
        cl::LocationManager::deliverHeading({event.readings[0], ns::absoluteTimeGetCurrent()});
        break;
    case Kind::locationError:
        cl::LocationManager::deliverError(event.value);
        break;
    case Kind::locationAuth:
        cl::LocationManager::answerAuthorization(event.value);
        break;
    default:
        break;
    }
}

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kStepsPerSecond = 60;

// What a step did: the frames it ran and the root's frame after them, or only timers.
std::string stepDecision(const player::CorePlayer& player, int32_t framesBefore, const display::ScriptPlayer* root)
{
    int32_t frames = player.statsFrames - framesBefore;
    if (!player.movieStarted)
        return "waiting";
    if (frames == 0)
        return "timers";
    std::string text = frames == 1 ? "frame " : std::to_string(frames) + " frames to ";
    return text + std::to_string(root->currentFrame() + 1);
}

constexpr int kBadInputExitCode = 2;

// The player's audio output for the length of a run.
class InstalledAudio
{
public:
    explicit InstalledAudio(host::AudioEngine& engine) { host::AudioEngine::setCurrent(&engine); }
    ~InstalledAudio() { host::AudioEngine::setCurrent(nullptr); }
    InstalledAudio(const InstalledAudio&) = delete;
    InstalledAudio& operator=(const InstalledAudio&) = delete;
};

// A finger line's point as a point of the view: stage pixels go through the stage's layout, which
// gives device units of the list's pixel scale.
host::InputEvent inViewPoints(const display::DisplayList& list, host::InputEvent event)
{
    if (!event.stagePoint)
        return event;
    const display::SPOINT device =
        list.stageMatrix().transformPoint({int32_t(std::lround(event.x * 20)), int32_t(std::lround(event.y * 20))});
    event.x = double(device.x) / list.pixelScale();
    event.y = double(device.y) / list.pixelScale();
    event.stagePoint = false;
    return event;
}

// The stage view's input in a run: the mouse finger's presses and moves go to the player, which
// hands them to its View, each told to the trace with what lies under it; touch points and
// gestures go the same way.
// The executables the run lists (--allow-exec) are the only ones NativeProcess may start, for as
// long as the run lasts; without a list the registry stays empty, as on the device.
class ListedExecutables
{
public:
    explicit ListedExecutables(const host::Host& host)
        : handler_(host.config().executables,
                   SpawnTaskHandler::fixedEnvironment(host.container().root(), host.container().tmp())),
          listed_(!host.config().executables.empty())
    {
        if (listed_)
            addTaskHandler(&handler_);
    }
    ~ListedExecutables()
    {
        if (listed_)
            removeTaskHandler(&handler_);
    }
    ListedExecutables(const ListedExecutables&) = delete;
    ListedExecutables& operator=(const ListedExecutables&) = delete;

private:
    SpawnTaskHandler handler_;
    bool listed_;
};

class RunStageInput final : public StageInputTarget
{
public:
    RunStageInput(CTPlayer& player, std::function<void(uint64_t, const std::string&)> trace) : player_(player), trace_(std::move(trace)) {}

    void mouseEvent(int32_t kind, int32_t x, int32_t y) override
    {
        display::SObject* hit = player_.movieContent().mainList().hitTestPointer({x, y}, 0);
        player_.mouseEvent(kind, x, y);
        const char* what = kind == kMouseDown ? "press" : kind == kMouseUp ? "release" : "move";
        // The View's cursor, where text under the pointer asks for another than the arrow.
        const int32_t cursor = player_.view() ? player_.view()->cursor() : coreplayer::View::kCursorArrow;
        const char* shown = cursor == coreplayer::View::kCursorIBeam ? " with the I-beam" : cursor == coreplayer::View::kCursorHand ? " with the hand" : "";
        trace_(timeMs, std::string(what) + " " + std::to_string(x) + " " + std::to_string(y) + " on " +
                           (hit ? player_.movieContent().targetPath(hit) : std::string("the stage")) + shown);
    }
    void doubleClick(int32_t x, int32_t y) override { player_.doubleClick(x, y); }
    void touchEvent(const TouchEventData& data) override { player_.touchEvent(data); }
    void gestureEvent(const GestureEventData& data) override { player_.gestureEvent(data); }

    // The script time of the input line being delivered.
    uint64_t timeMs = 0;

private:
    CTPlayer& player_;
    std::function<void(uint64_t, const std::string&)> trace_;
};

// A key line's key code as the keyboard's key record: the keys that move or press the focus and
// the editing keys are special keys of their kind, any other key is its character.
player::KeyEventRecord keyRecordFor(int32_t keyCode)
{
    struct SpecialKey
    {
        int32_t code;
        int32_t kind;
    };
    static constexpr SpecialKey kSpecialKeys[] = {{8, 8},   {9, 18},  {13, 13}, {27, 19}, {32, 32},
                                                  {37, 1},  {38, 14}, {39, 2},  {40, 15}, {46, 6}};
    for (const SpecialKey& special : kSpecialKeys) {
        if (special.code == keyCode)
            return player::KeyEventRecord(special.kind, true, false, false, false, false, false, 0);
    }
    return player::KeyEventRecord(keyCode, false, false, false, false, false, false, 0);
}

// A key press through the player's View as the keyboard gives it: down, the press (Tab, the arrows,
// Enter and Space move or press the keyboard focus), up.
std::string deliverKey(CTPlayer& target, const host::InputEvent& event)
{
    const player::KeyEventRecord record = keyRecordFor(event.value);
    coreplayer::View& view = *target.view();
    view.onKeyDown(record, nullptr);
    view.onKeyPress(record, false, nullptr);
    view.onKeyUp(record);
    display::SObject* position = target.movieContent().mainList().lastFocusObject;
    return "key " + std::to_string(event.value) + ", focus on " + (position ? target.movieContent().targetPath(position) : "nothing");
}

// A typing line as the keyboard gives it: to the native text control being edited, else (a key
// line) through the player's View; told with the text of the field it reached.
std::string deliverTyping(CTPlayer& target, ui::KeyboardInput& keyboard, const host::InputEvent& event)
{
    const bool text = event.kind == host::InputEvent::Kind::text;
    const bool editing = ui::TextInputControl::firstResponder() != nullptr;
    std::string line;
    if (editing && (text || event.value == 8 || event.value == 13)) {
        keyboard.deliver(event);
        line = text ? "text \"" + event.text + "\"" : "key " + std::to_string(event.value);
    } else if (!text) {
        line = deliverKey(target, event);
    } else {
        return "text \"" + event.text + "\" dropped: no field is being edited";
    }
    display::SObject* field = target.movieContent().mainList().activeTextField();
    if (field && field->aux().editText)
        line += ", " + target.movieContent().targetPath(field) + " reads \"" + host::utf16ToUtf8(field->aux().editText->text()) + "\"";
    return line;
}

// A shot names a file in the frame folder (or the working folder): never a path elsewhere.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The gpu display context's needs from above the shell: the shader translator its renderer builds
// programs with, and device-font text drawn through that renderer.
class RunGPUServices final : public GPUDisplayServices
{
public:
    render::ShaderCompilerBase& shaderCompiler() override { return compiler_; }
    void rendererMade(render::GLRenderer& renderer) override { deviceText_ = std::make_unique<text::GLDeviceTextRenderer>(renderer); }
    // Goes before the renderer, taking the fields' device-text caches with it.
    void rendererGoing(render::GLRenderer&) override { deviceText_.reset(); }

private:
    stage3d::ShaderTranslator compiler_;
    std::unique_ptr<text::GLDeviceTextRenderer> deviceText_;
};

// What the screen shows after the View's last present: the layer over the View's stage videos,
// as an opaque frame of the layer's size; false while nothing was presented.
bool takeLayerContents(const ca::EAGLLayer& layer, const coreplayer::View& view, StageComposition& composition,
                       std::optional<render::BitmapSurface>& frame)
{
    const int32_t width = layer.contentsWidth, height = layer.contentsHeight;
    if (width < 1 || height < 1 || layer.contents.size() < size_t(width) * size_t(height) * 4)
        return false;
    if (!frame || frame->width() != width || frame->height() != height)
        frame.emplace(render::FormatOpaque32, width, height);
    // A drawn step copies a whole frame: row by row, as the present wrote it, not pixel by pixel.
    for (int32_t y = 0; y < height; ++y)
        render::copyRowSwappingRedBlue(layer.contents.data() + size_t(y) * size_t(width) * 4, frame->rowAddress(y), width);
    composition.composeOverVideos(view, *frame);
    return true;
}

// The frame moved by a whole number of pixels, what it uncovers in the given colour.
void moveFrameInto(render::BitmapSurface& frame, int32_t dx, int32_t dy, uint32_t uncovered, render::BitmapSurface& moved)
{
    moved.fill(uncovered);
    const int32_t width = frame.width(), height = frame.height();
    const int32_t left = std::max(0, dx), right = std::min(width, width + dx);
    if (left >= right)
        return;
    const size_t pixelBytes = size_t(frame.bytesPerPixel());
    for (int32_t y = std::max(0, dy); y < std::min(height, height + dy); ++y)
        std::memcpy(moved.rowAddress(y) + size_t(left) * pixelBytes, frame.rowAddress(y - dy) + size_t(left - dx) * pixelBytes,
                    size_t(right - left) * pixelBytes);
}

bool writePixelsPng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::string& path, std::string& error)
{
    render::BitmapSurface surface(render::FormatOpaque32, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            surface.setPixel(x, y, pixels[size_t(y) * size_t(width) + size_t(x)]);
    return render::writeSurfacePng(surface, path, error);
}

} // namespace

int MovieRunner::play(const host::HostConfig& given, const Options& options, const std::vector<uint8_t>& bytes,
                      CTAppController& application, ApplicationServices& runtimeServices, std::FILE* out, std::FILE* err)
{
    // The host is headless on the manual clock whatever the environment, so that a run is
    // reproducible; a windowed run only shows it and paces it to real time.
    host::HostConfig config = given;
    const bool windowed = given.mode == host::HostConfig::Mode::windowed;
    config.mode = host::HostConfig::Mode::headless;
    // A debugged run waits for its client and serves it in real time: the waiting panel's
    // seconds must be the client's.
    const bool realTime = options.realTime || !options.debugger.empty();
    config.clock = realTime ? host::HostConfig::ClockKind::system : host::HostConfig::ClockKind::manual;
    host::ScriptedInput input;
    std::string inputError;
    if (!config.inputScript.empty() && !input.load(config.inputScript, inputError)) {
        std::fprintf(err, "ravelmoor: %s\n", inputError.c_str());
        return kBadInputExitCode;
    }
    bool shotsWanted = false;
    for (const host::InputEvent& event : input.events()) {
        shotsWanted = shotsWanted || event.kind == host::InputEvent::Kind::shot;
        if (event.kind == host::InputEvent::Kind::shot && !plainFileName(event.text)) {
            std::fprintf(err, "ravelmoor: input shot '%s' must name a file, not a path\n", event.text.c_str());
            return kBadInputExitCode;
        }
    }
    std::FILE* record = nullptr;
    if (windowed && !config.recordPath.empty() && !(record = std::fopen(config.recordPath.c_str(), "w"))) {
        std::fprintf(err, "ravelmoor: cannot write the recording '%s': %s\n", config.recordPath.c_str(), std::strerror(errno));
        return kBadOptionExitCode;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> recordFile(record, [](std::FILE* file) { return file ? std::fclose(file) : 0; });
    host::Host host(config);
    if (host::ScriptContainer* container = host.scriptContainer())
        container->setLog([](const std::string& line) { gc::platformLogPrint("console: %s\n", line.c_str()); });
    ListedExecutables executables(host);
    cl::LocationManager::reset();
    if (windowed && config.inputScript.empty()) {
        if (std::isnan(options.latitude))
            cl::LocationManager::setServicesEnabled(false);
        else
            cl::LocationManager::setFixedLocation(options.latitude, options.longitude);
    }

    std::string error;
    render::FramePngWriter frames;
    const bool periodicFrames = !options.pngFolder.empty() && !options.shotsOnly;
    if (!options.pngFolder.empty() && !frames.open(options.pngFolder, options.every, error)) {
        std::fprintf(err, "ravelmoor: %s\n", error.c_str());
        return kBadOptionExitCode;
    }

    // The mix goes to the WAV file of --audio, else windowed to the sound device; the engine and
    // the sound host are made before the player, whose movies still reach them while it goes.
    host::HostConfig audioConfig = config;
    std::unique_ptr<host::AudioSink> device;
    if (windowed && (config.audioSink.empty() || config.audioSink == "null")) {
        audioConfig.mode = host::HostConfig::Mode::windowed;
        std::string deviceError;
        device = host::SdlAudioSink::open(deviceError);
    }
    std::unique_ptr<host::AudioEngine> audio = host::AudioEngine::forConfig(audioConfig, error, std::move(device));
    if (!audio) {
        std::fprintf(err, "ravelmoor: %s\n", error.c_str());
        return kBadOptionExitCode;
    }
    InstalledAudio installedAudio(*audio);
    PlayerSoundHost sound;
    // Made before the player, so that they outlive the display list that draws with them.
    std::optional<SoftwareStage> stage;
    RunGPUServices gpuServices;
    // Outlives the player: what it reports while it goes is never printed.
    std::vector<std::string> events;

    // The application launches in its two run-loop turns: the runtime host makes the player, the
    // collector its scripts' objects live in and its script core. The run plays in that player.
    PlayerScriptCore* scripts = nullptr;
    TarnyxRuntime::setScriptCoreMaker([&scripts](player::CorePlayer& made) {
        auto core = std::make_unique<PlayerScriptCore>(made);
        scripts = core.get();
        return std::unique_ptr<player::ScriptCoreFactory>(std::move(core));
    });
    // The player's GL context and the View's display context are of the render mode asked for.
    if (!options.renderMode.empty())
        CTAppDescriptor::activeDescriptor().setRenderMode(options.renderMode);
    // The debugger: the application debugs, its players' sessions meet the client as told.
    DebuggerLaunch debugger;
    if (!options.debugger.empty()) {
        CTAppDescriptor::activeDescriptor().setDebugMode(true);
        if (options.debugger.rfind("listen:", 0) == 0) {
            debugger.listen = true;
            debugger.listenPort = std::atoi(options.debugger.c_str() + 7);
        } else {
            CTAppDescriptor::activeDescriptor().setDebugHost(options.debugger);
        }
    }
    CTPlayer::setDebuggerSessionMaker([debugger](CTPlayer& made) -> player::DebuggerSession* {
        DebuggerLaunch launch = debugger;
        if (launch.host.empty() && made.runtime)
            launch.host = made.runtime->debugHost();
        return new PlayerDebugSession(made, launch);
    });
    if (!options.telemetryAddress.empty()) {
        std::string settings = "TelemetryAddress=" + options.telemetryAddress;
        for (const std::string& setting : options.telemetrySettings)
            settings += "\n" + setting;
        ui::Pasteboard::withName(CTAppController::kCompanionPasteboard, true)
            ->setData(CTAppController::kCompanionSettingsType, {settings.begin(), settings.end()});
    }
    // The application's window: the launch shows its launch image there.
    ui::Window touchWindow(cg::Rect {});
    application.setWindow(&touchWindow);
    ui::Application& system = ui::Application::shared();
    system.setDelegate(&application);
    system.launch();
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    // The system ends the application once the run's own objects are gone, while the sound host
    // and the stage the player's movies reach still exist.
    struct Termination {
        CTAppController& application;
        ~Termination()
        {
            application.willTerminate(ui::Application::shared());
            application.setWindow(nullptr);
            ui::Application::shared().setDelegate(nullptr);
            TarnyxRuntime::setScriptCoreMaker(nullptr);
            CTPlayer::setDebuggerSessionMaker(nullptr);
        }
    } termination{application};
    if (!application.player() || !scripts) {
        std::fprintf(err, "ravelmoor: the application's runtime could not start its player\n");
        return kBadOptionExitCode;
    }
    CTPlayer& player = *application.player();

    // This thread is in the player's collected heap for the whole run.
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame heapEntry;
    gc::platformEntryLock().unlock();
    gc::GCEnterScope collectorScope(TarnyxRuntime::current()->collector());
    std::optional<RunStats> stats;
    if (!options.stats.empty())
        stats.emplace(*TarnyxRuntime::current()->collector());
    sound.attach(player);
    // Gone before the player: its shared objects are written when the run ends.
    DeviceSystemServices services(player, &sound);
    player::CorePlayerContent& content = player.movieContent();
    if (config.trace) {
        content.setEventObserver([&events](const std::string& line) { events.push_back(line); });
        scripts->setTraceSink([&events](const std::string& line) { events.push_back("  trace " + line); });
    }
    auto printEvents = [&events, out] {
        for (const std::string& line : events)
            std::fprintf(out, "%s\n", line.c_str());
        events.clear();
    };

    // The application object's launched file is the content this run plays.
    const std::string launched = config.moviePath.empty() ? runtimeServices.rootMovieFile() : config.moviePath;
    std::error_code noCwd;
    if (!launched.empty())
        services.setLaunchedFilePath(std::filesystem::absolute(launched, noCwd).lexically_normal().string());
    display::ScriptPlayer* root = nullptr;
    if (!config.moviePath.empty()) {
        root = RootMovie::load(player, bytes, config.moviePath, error, std::string(), true);
    } else if (!(root = runtimeServices.playRootMovie(error)) && error.empty()) {
        std::fprintf(err, "ravelmoor: the application's descriptor started no content\n");
        return kBadOptionExitCode;
    }
    if (!root) {
        std::fprintf(err, "ravelmoor: %s\n", error.c_str());
        return kUnreadableMovieExitCode;
    }
    application.rootMoviePlayable();
    // The view is the movie's own size, one pixel a stage pixel.
    content.setView(player.rootMovieWidth, player.rootMovieHeight);
    std::unique_ptr<host::SdlWindow> window;
    // Windowed, the general pasteboard's text is the desktop's clipboard while the window is open.
    host::SdlClipboard desktopClipboard;
    struct TextStoreGuard {
        ~TextStoreGuard() { ui::Pasteboard::general().setTextStore(nullptr); }
    } textStoreGuard;
    const bool drawn = !options.pngFolder.empty() || !options.renderMode.empty() || windowed || shotsWanted;
    const std::string renderMode = CTAppDescriptor::activeDescriptor().renderMode();
    if (drawn && player.rootMovieWidth > 0 && player.rootMovieHeight > 0) {
        // The player made its GL context for the render mode; it falls back to OpenGL ES 1 when
        // the mode's own cannot be had.
        const int32_t api = renderMode == "gpu" ? 3 : renderMode == "direct" ? 4 : 1;
        if (!player.glContext() || (!options.renderMode.empty() && player.renderingApi != api)) {
            std::fprintf(err, "ravelmoor: cannot create an OpenGL ES context: %s\n", eagl::Context::lastError().c_str());
            return kBadOptionExitCode;
        }
        // The View's display context draws the list with these and shows it on the stage view's layer.
        stage.emplace(player.rootMovieWidth, player.rootMovieHeight);
        player.softwareStage = &*stage;
        stage->setPlayer(&player);
        player.gpuDisplayServices = &gpuServices;
        if (windowed && !(window = host::SdlWindow::open("Ravelmoor", player.rootMovieWidth, player.rootMovieHeight, options.zoom, error))) {
            std::fprintf(err, "ravelmoor: %s\n", error.c_str());
            return kBadOptionExitCode;
        }
        if (window)
            ui::Pasteboard::general().setTextStore(&desktopClipboard);
    }
    if (config.trace) {
        std::fprintf(out, "load: %d frames at %g per second, %dx%d\n", root->frameCount(), root->frameRate(), player.rootMovieWidth,
                     player.rootMovieHeight);
        printEvents();
    }
    // The view is the movie's size: one view pixel to one stage pixel. A drawn run's View lays the
    // stage out for its display context when that is made, and the rasterizer follows its layout.
    if (!stage && !input.events().empty()) {
        const int32_t width = player.rootMovieWidth, height = player.rootMovieHeight;
        content.mainList().layoutStage({0, width * 20, 0, height * 20}, {0, width, 0, height}, 0, display::DisplayList::ShowAll);
    }
    // Fingers reach the player through a stage view of the movie's size in a window of its own.
    auto traceInput = [&](uint64_t timeMs, const std::string& line) {
        if (!config.trace)
            return;
        std::fprintf(out, "input t=%llu: %s\n", static_cast<unsigned long long>(timeMs), line.c_str());
        printEvents();
    };
    // The window's root controller turns the interface on rotate lines as the content allows;
    // the window covers the screen and the movie in every orientation.
    const cg::Rect movieFrame {0, 0, double(player.rootMovieWidth), double(player.rootMovieHeight)};
    const ui::Size screen = ui::Screen::main().bounds();
    const double side = std::max({screen.width, screen.height, movieFrame.width, movieFrame.height});
    touchWindow.setFrame({0, 0, side, side});
    CTStandaloneViewController rootController;
    rootController.setContentVersion(player.swfVersion());
    // Its controller pans the stage so that a native text control stays above the keyboard.
    CTStageViewController stageController;
    CTStageView stageView(movieFrame, &stageController);
    stageController.setStageView(stageView);
    // Headless, the frames are all that shows the layer: a software screen copies them in.
    stageView.layer().readInSoftware = !windowed;
    // The run steps the player itself.
    stageView.stopAnimation();
    stageView.setContentSize(player.rootMovieWidth, player.rootMovieHeight);
    rootController.view()->addSubview(&stageView);
    rootController.setStageView(&stageView);
    // The window turns to the root controller, which keeps the launch image in front until the
    // stage first shows; then the delegate lets the image's controller go, and with it its
    // listening for device turns.
    application.showController(rootController);
    struct ControllerOutlet {
        CTAppController& application;
        ~ControllerOutlet() { application.setController(nullptr); }
    } controllerOutlet {application};
    // The edit controller lays its native text controls over the field the pointer focused; its
    // services go with the View's client before the stage view does.
    PlayerTextEditServices editServices(player, &stageController);
    player.textEditServices = &editServices;
    player.createViewAndWindow(stageView);
    // The View lets go of its display context while the stage view it shows on still exists.
    struct DisplayDetach {
        CTPlayer& player;
        ~DisplayDetach()
        {
            if (player.view())
                player.view()->destroyDisplay();
            if (player.softwareStage)
                player.softwareStage->setPlayer(nullptr);
            player.softwareStage = nullptr;
            player.gpuDisplayServices = nullptr;
        }
    } displayDetach {player};
    struct EditClientDetach {
        CTPlayer& player;
        ~EditClientDetach()
        {
            if (player.view())
                player.view()->setClient(std::make_unique<coreplayer::ViewClient>(player.view()));
            player.textEditServices = nullptr;
        }
    } editClientDetach {player};
    // The stage's 3-D layer and video planes reach the View through these until the run ends.
    player.movieContent().setTextureImages(&stage3d::qtf::qtfTextureImages());
    PlayerStage3DSlot stage3D(player);
    PlayerStageVideoServices stageVideos(player);
    player.view()->setStage3D(0, &stage3D);
    player.view()->setStageVideoServices(&stageVideos);
    struct StageServicesDetach {
        CTPlayer& player;
        ~StageServicesDetach()
        {
            if (!player.view())
                return;
            player.view()->setStage3D(0, nullptr);
            player.view()->destroyStageVideos();
            player.view()->setStageVideoServices(nullptr);
        }
    } stageServicesDetach {player};
    ui::KeyboardInput keyboard(nullptr);
    rootController.setOrientationEvents(player.view());
    RunStageInput stageInput(player, traceInput);
    stageView.setInputTarget(&stageInput);
    // The window shows the stage view: the View's first render makes its display, so that the
    // first step presents its frame.
    if (stage) {
        player.view()->render();
        if (!player.view()->displayContext()) {
            std::fprintf(err, "ravelmoor: cannot set up the \"%s\" display context of %dx%d pixels\n", renderMode.c_str(), player.rootMovieWidth,
                         player.rootMovieHeight);
            return kBadOptionExitCode;
        }
    }
    ui::TouchInput touches(touchWindow, nullptr);
    // Finger lines name points of the upright stage; the window may hold it turned.
    auto inWindowPoints = [&](host::InputEvent event) {
        event = inViewPoints(content.mainList(), event);
        const cg::Point point = stageView.convertPointToView({event.x, event.y}, nullptr);
        event.x = point.x;
        event.y = point.y;
        return event;
    };
    bool stageLoaded = false;
    size_t nextInput = 0;
    std::vector<host::InputEvent> windowEvents;
    // What the stage view's layer shows, taken when a step's frame is wanted.
    std::optional<render::BitmapSurface> shown;
    StageComposition composition;
    // One step: input due by its tick, a player step, the frame out. Answers whether the run goes on.
    int failure = 0;
    auto runStep = [&](int step) {
        const uint64_t stepStart = host::SystemClock::realMonotonicNanoseconds();
        const uint64_t nowMs = step * 1000 / kStepsPerSecond;
        std::vector<std::string> shots;
        bool quitting = false;
        auto deliver = [&](const host::InputEvent& event) {
            if (event.kind == host::InputEvent::Kind::shot)
                shots.push_back(event.text);
            // The run ends once this step's frame and shots are out.
            quitting = quitting || event.kind == host::InputEvent::Kind::quit;
            if (event.kind == host::InputEvent::Kind::key || event.kind == host::InputEvent::Kind::text) {
                traceInput(event.timeMs, deliverTyping(player, keyboard, event));
            } else if (event.kind == host::InputEvent::Kind::down || event.kind == host::InputEvent::Kind::up ||
                       event.kind == host::InputEvent::Kind::move) {
                stageInput.timeMs = event.timeMs;
                touches.deliver(inWindowPoints(event));
            } else if (event.kind == host::InputEvent::Kind::rotate) {
                touches.deliver(event);
                traceInput(event.timeMs, std::string("rotate ") + host::ScriptedInput::orientationName(event.value) + ", stage " +
                                             player.view()->orientation());
            } else if (event.kind == host::InputEvent::Kind::background || event.kind == host::InputEvent::Kind::foreground ||
                       event.kind == host::InputEvent::Kind::memoryWarning || event.kind == host::InputEvent::Kind::alertButton ||
                       event.kind == host::InputEvent::Kind::pushToken || event.kind == host::InputEvent::Kind::pushError) {
                system.deliver(event);
            } else if (event.kind == host::InputEvent::Kind::accel || event.kind == host::InputEvent::Kind::location ||
                       event.kind == host::InputEvent::Kind::heading || event.kind == host::InputEvent::Kind::locationError ||
                       event.kind == host::InputEvent::Kind::locationAuth) {
                deliverSensorLine(event);
            } else if (event.kind == host::InputEvent::Kind::webLink) {
                if (!ui::WebView::followLinkOfShownView(size_t(event.value)))
                    traceInput(event.timeMs, "link " + std::to_string(event.value) + ": no such link on a web view shown");
            }
        };
        for (; nextInput < input.events().size() && input.events()[nextInput].timeMs <= nowMs; ++nextInput)
            deliver(input.events()[nextInput]);
        if (window) {
            windowEvents.clear();
            const bool open = window->poll(nowMs, windowEvents);
            for (const host::InputEvent& event : windowEvents) {
                if (record)
                    std::fprintf(record, "%s\n", host::ScriptedInput::formatLine(event).c_str());
                deliver(event);
            }
            if (!open)
                return false;
        }
        int32_t framesBefore = player.statsFrames;
        player.doPlay(1);
        // The first frame shown is the stage's load; the controller then applies what waited for it.
        if (!stageLoaded && player.movieStarted) {
            stageLoaded = true;
            stageView.didLoad();
        }
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        if (config.trace) {
            std::fprintf(out, "step %d t=%d: %s\n", step, player.clockMs(), stepDecision(player, framesBefore, player.levels).c_str());
            printEvents();
        }
        const bool frameWanted = window || !shots.empty() || (periodicFrames && frames.wantsFrame(step - 1));
        if (stage && frameWanted && !takeLayerContents(stageView.layer(), *player.view(), composition, shown)) {
            std::fprintf(err, "ravelmoor: the \"%s\" display context presented nothing by step %d\n", renderMode.c_str(), step);
            failure = kBadOptionExitCode;
            return false;
        }
        render::BitmapSurface* frame = stage && frameWanted ? &*shown : nullptr;
        // The native text controls stand over the stage: the screen shows both, composed on a
        // copy so that the stage keeps only what it drew.
        std::optional<render::BitmapSurface> composed;
        if (frame && stageView.bounds().width > 0 && ui::showsTextControl(stageView)) {
            composed.emplace(*frame);
            const double scale = composed->width() / stageView.bounds().width;
            const int32_t rowBytes = composed->bottomUp() ? -composed->rowBytes() : composed->rowBytes();
            ui::drawTextControlsIn(stageView, scale, composed->rowAddress(0), composed->width(), composed->height(), rowBytes,
                                   composed->format() == 2 ? cg::TextBitmapContext::kPremultipliedBGRA : cg::TextBitmapContext::kBGRX);
            frame = &*composed;
        }
        // While a field under the keyboard is edited the stage view's controller moves the view up:
        // the screen shows it moved, as touches already find it.
        std::optional<render::BitmapSurface> moved;
        const cg::AffineTransform& pan = stageView.transform();
        if (frame && (pan.tx != 0 || pan.ty != 0) && stageView.bounds().width > 0) {
            const double scale = frame->width() / stageView.bounds().width;
            moved.emplace(frame->format(), frame->width(), frame->height(), frame->bottomUp());
            moveFrameInto(*frame, int32_t(std::lround(pan.tx * scale)), int32_t(std::lround(pan.ty * scale)),
                          0xFF000000u | player.movieContent().mainList().backgroundColor, *moved);
            frame = &*moved;
        }
        if (stats)
            stats->addFrame(double(host::SystemClock::realMonotonicNanoseconds() - stepStart) / 1e6);
        if (frame && periodicFrames && frames.wantsFrame(step - 1) && !frames.writeFrame(step - 1, *frame, error)) {
            std::fprintf(err, "ravelmoor: %s\n", error.c_str());
            failure = kBadOptionExitCode;
            return false;
        }
        if (window && frame) {
            window->show(reinterpret_cast<const uint32_t*>(frame->rowAddress(0)), frame->rowBytes());
            window->pace(1000 / kStepsPerSecond);
        }
        for (const std::string& name : shots) {
            const std::string path = (options.pngFolder.empty() ? std::string(".") : options.pngFolder) + "/" + name;
            std::vector<uint32_t> pixels;
            int32_t width = 0, height = 0;
            bool written;
            if (window) {
                // What the X server shows: the window test compares it with the headless shot.
                written = window->readBack(pixels, width, height) && writePixelsPng(pixels, width, height, path, error);
                if (!written && error.empty())
                    error = "cannot read the window back for " + path;
            } else {
                written = frame && render::writeSurfacePng(*frame, path, error);
            }
            if (!written) {
                std::fprintf(err, "ravelmoor: %s\n", error.c_str());
                failure = kBadOptionExitCode;
                return false;
            }
        }
        return !quitting;
    };
    // The steps are the main run loop's: each is a timer at its 60 Hz tick, made once the step
    // before it ended, so that whatever else falls due by the tick has run first. The loop runs
    // until a step ends the run.
    // On the system clock (--realtime, or a debugged run) the steps fall due from now on.
    const uint64_t firstTick = realTime ? host::Clock::current().monotonicNanoseconds() : 0;
    std::function<void(int)> scheduleStep = [&](int step) {
        std::shared_ptr<ns::Timer> timer = ns::Timer::create(0, false, [&, step](ns::Timer&) {
            if (runStep(step) && (config.frameCount < 0 || step < config.frameCount))
                scheduleStep(step + 1);
            else
                ns::RunLoop::main().stop();
        });
        timer->setFireDate(firstTick + uint64_t(step) * kNanosecondsPerSecond / kStepsPerSecond);
        ns::RunLoop::main().addTimer(timer, ns::RunLoop::kDefaultMode);
    };
    if (config.frameCount != 0) {
        scheduleStep(1);
        ns::RunLoop::main().run();
    }
    if (failure)
        return failure;
    if (config.trace) {
        std::string report = player.frameRateReportLine();
        while (!report.empty() && (report.back() == '\n' || report.back() == '\r'))
            report.pop_back();
        std::fprintf(out, "%s\n", report.c_str());
    }
    if (config.tree)
        std::fputs(display::DisplayTree::dumpTree(content.mainList().root()).c_str(), out);
    if (stats)
        stats->write(out, options.stats == "json");
    // A movie cut short plays the frames that arrived; the run then reports it.
    if (const int64_t missing = RootMovie::missingBytes(*root)) {
        std::fprintf(err, "ravelmoor: '%s' is damaged: its data ends %lld bytes short of the length its header gives\n",
                     launched.c_str(), static_cast<long long>(missing));
        return kUnreadableMovieExitCode;
    }
    return 0;
}

} // namespace platform
