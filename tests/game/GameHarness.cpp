#include "tests/game/GameHarness.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/system/NativeApplicationClass.h"
#include "display/DisplayList.h"
#include "display/PointerInput.h"
#include "display/ScriptPlayer.h"
#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "platform/host/core/ManualClock.h"
#include "platform/host/core/ScriptedInput.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "game/ShippedBlocks.h"
#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "player/core/script/PlayerCodeContext.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Traits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace game::testing {

namespace {

constexpr uint64_t kStepsPerSecond = 60;
constexpr uint64_t kNanosecondsPerSecond = 1000000000;

// This thread inside the heap for the harness's life.
struct HeapEntry
{
    HeapEntry()
    {
        gc::platformEntryLock().lock();
        frame = std::make_unique<gc::HeapEntryFrame>();
        gc::platformEntryLock().unlock();
    }
    std::unique_ptr<gc::HeapEntryFrame> frame;
};

} // namespace

// In construction order: the player's helpers go before the player, the player before its heap.
struct GameHarness::Run
{
    Run(platform::host::ManualClock& clock, const platform::host::DeviceProfile& device) : clock(clock), profile(device)
    {
        platform::host::DeviceProfile::setCurrent(&profile);
    }
    ~Run() { platform::host::DeviceProfile::setCurrent(nullptr); }

    platform::host::ManualClock& clock;
    platform::host::DeviceProfile profile;
    gc::GC collector {gc::GCHeap::instance(), gc::CollectorSettings()};
    HeapEntry entry;
    gc::GCEnterScope scope {&collector};
    player::ASyncManager async;
    // The player's movies reach the sound host until the last of them goes.
    platform::PlayerSoundHost sound;
    platform::CTPlayer player {async, &collector};
    platform::DeviceSystemServices services {player, &sound};
    platform::PlayerScriptCore scripts {player};
    std::unique_ptr<platform::CTStageView> stageView;
    std::vector<std::string> console;
    display::ScriptPlayer* root = nullptr;
    // The document holds it as a child, which keeps it alive.
    vm::Atom loader = vm::kNullObjectAtom;
    uint64_t step = 0;

    vm::VMObject* document() const { return root && root->displayObject() ? api::DisplayObject::of(root->displayObject()) : nullptr; }
    player::PlayerToplevel* toplevel() const
    {
        vm::VMObject* object = document();
        return object ? static_cast<player::PlayerToplevel*>(object->toplevel()) : nullptr;
    }
    vm::Atom text(const std::string& value) const { return api::NetText::stringOf(toplevel()->core(), value)->toAtom(); }
    vm::Atom get(vm::Atom object, const std::string& name) const { return toplevel()->getPublicProperty(object, api::NetText::stringOf(toplevel()->core(), name)); }
    vm::Atom childAt(vm::Atom container, int32_t index) const
    {
        vm::Atom argv[2] = {container, vm::integerAtom(index)};
        return toplevel()->callValue(get(container, "getChildAt"), 1, argv);
    }
    // The first child of the container whose class has the name, for instances without a name.
    vm::Atom childOfClass(vm::Atom container, const std::string& className) const
    {
        const int32_t count = int32_t(toplevel()->core()->atomToNumber(get(container, "numChildren")));
        for (int32_t i = 0; i < count; ++i) {
            const vm::Atom child = childAt(container, i);
            if (vm::atomKind(child) != vm::kObjectTag || vm::atomIsNull(child))
                continue;
            vm::String* name = static_cast<vm::VMObject*>(vm::atomPointer(child))->traits()->name();
            if (name && api::NetText::utf8Of(name) == className)
                return child;
        }
        return vm::kNullObjectAtom;
    }
    vm::Atom path(vm::Atom object, const std::string& dotted) const
    {
        size_t start = 0;
        while (true) {
            const size_t dot = dotted.find('.', start);
            const std::string segment = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (segment.size() > 1 && segment[0] == '@')
                object = childOfClass(object, segment.substr(1));
            else if (segment.size() > 1 && segment[0] == '#')
                object = childAt(object, std::atoi(segment.c_str() + 1));
            else
                object = get(object, segment);
            if (dot == std::string::npos || vm::atomIsNullOrUndefined(object))
                return object;
            start = dot + 1;
        }
    }
    std::string textOf(vm::Atom value) const
    {
        return api::NetText::utf8Of(toplevel()->core()->atomToString(value));
    }
    // Runs script work as the player does at its top: an uncaught error ends it and is reported.
    template <typename Work>
    std::string guarded(Work work)
    {
        vm::VMCore* core = toplevel()->core();
        player::PlayerQvmCore::ScriptEntry entry(player.qvmCore());
        // The harness reads and calls as the movie's own code would: guarded members check it.
        vm::MethodFrame frame;
        frame.enter(core, static_cast<vm::CodeContext*>(toplevel()->codeContext()));
        struct Leave {
            vm::MethodFrame& frame;
            vm::VMCore* core;
            ~Leave() { frame.exit(core); }
        } leave{frame, core};
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            work();
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
            return "error: " + textOf(core->currentException->value);
        }
        return "";
    }
    // A value read by script, as text; the error's text when reading fails.
    std::string read(vm::Atom object, const std::string& dotted)
    {
        std::string value;
        const std::string error = guarded([&] { value = textOf(path(object, dotted)); });
        return error.empty() ? value : error;
    }
    // The object a dotted name ends on and the name's last part: the document and the name itself
    // when it has no dots.
    vm::Atom owner(const std::string& dotted, std::string& last) const
    {
        const size_t dot = dotted.rfind('.');
        last = dot == std::string::npos ? dotted : dotted.substr(dot + 1);
        return dot == std::string::npos ? document()->toAtom() : path(document()->toAtom(), dotted.substr(0, dot));
    }
    void write(const std::string& name, vm::Atom value)
    {
        if (document())
            guarded([&] {
                std::string last;
                const vm::Atom object = owner(name, last);
                toplevel()->setPublicProperty(object, api::NetText::stringOf(toplevel()->core(), last), value);
            });
    }
    std::string call(const std::string& name, int32_t argc, vm::Atom argument, std::string* result = nullptr)
    {
        if (!document())
            return "no document";
        return guarded([&] {
            std::string last;
            const vm::Atom object = owner(name, last);
            vm::Atom argv[2] = {object, argument};
            const vm::Atom answer = toplevel()->callValue(get(object, last), argc, argv);
            if (result)
                *result = textOf(answer);
        });
    }
    // The application object the game registered with; the harness is no application content of
    // its own to ask for it.
    vm::Atom application()
    {
        auto* type = static_cast<api::NativeApplicationClass*>(toplevel()->playerClass(api::PlayerApiFixtureBlock::ClassId::NativeApplication));
        return type->instance() ? type->instance()->toAtom() : vm::kUndefinedAtom;
    }
    void dispatch(vm::Atom target, const char* type)
    {
        guarded([&] {
            vm::ClassClosure* eventClass = toplevel()->playerClass(api::PlayerApiFixtureBlock::ClassId::Event);
            vm::Atom argv[2] = {eventClass->toAtom(), text(type)};
            vm::Atom call[2] = {target, eventClass->construct(1, argv)};
            toplevel()->callValue(get(target, "dispatchEvent"), 1, call);
        });
    }
};

GameHarness::GameHarness(platform::host::ManualClock& clock, const platform::host::DeviceProfile& device)
    : run_(std::make_unique<Run>(clock, device))
{
    run_->sound.attach(run_->player);
    ShippedBlocks::registerAll();
    run_->scripts.setTraceSink([this](const std::string& line) { run_->console.push_back(line); });
}

GameHarness::~GameHarness()
{
    if (run_)
        run_->player.stageView = nullptr;
}

void GameHarness::showInStageView(double width, double height)
{
    run_->stageView = std::make_unique<platform::CTStageView>(platform::cg::Rect {0, 0, width, height}, nullptr);
    run_->player.stageView = run_->stageView.get();
}

bool GameHarness::load(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::RootMovie::read(path, bytes, error))
        return false;
    run_->root = platform::RootMovie::load(run_->player, bytes, path, error);
    if (!run_->root)
        return false;
    // Stage points are view pixels, one to a movie pixel, as the runner lays them out.
    layOutView(run_->player.rootMovieWidth, run_->player.rootMovieHeight);
    return true;
}

display::DisplayList& GameHarness::displayList()
{
    return run_->player.movieContent().mainList();
}

player::CorePlayer& GameHarness::player()
{
    return run_->player;
}

void GameHarness::layOutView(int32_t width, int32_t height)
{
    player::CorePlayerContent& content = run_->player.movieContent();
    content.setView(width, height);
    const int32_t stageWidth = run_->player.rootMovieWidth, stageHeight = run_->player.rootMovieHeight;
    content.mainList().layoutStage({0, stageWidth * 20, 0, stageHeight * 20}, {0, width, 0, height}, 0, display::DisplayList::ShowAll);
}

void GameHarness::stepMs(int32_t ms)
{
    const int64_t until = clockMs() + ms;
    while (clockMs() < until) {
        // The next step on the grid after now, wherever the clock was moved.
        const uint64_t now = run_->clock.monotonicNanoseconds();
        run_->step = std::max(run_->step + 1, now * kStepsPerSecond / kNanosecondsPerSecond);
        while (run_->step * kNanosecondsPerSecond / kStepsPerSecond <= now)
            ++run_->step;
        run_->clock.advanceTo(run_->step * kNanosecondsPerSecond / kStepsPerSecond);
        run_->player.doPlay(1);
    }
}

void GameHarness::advanceClockMs(int32_t ms)
{
    run_->clock.advanceTo(run_->clock.monotonicNanoseconds() + uint64_t(ms) * 1000000);
}

void GameHarness::stepFrames(int32_t frames)
{
    const int32_t until = run_->player.statsFrames + frames;
    while (run_->player.statsFrames < until)
        stepMs(1);
}

namespace {

// The view's part of one pointer event, as the runner delivers it: the button trackers first,
// then the player's mouse call, and a drag follows the pointer.
void deliver(platform::CTPlayer& player, int32_t kind, int32_t x, int32_t y)
{
    display::DisplayList& list = player.movieContent().mainList();
    display::SObject* hit = list.hitTestPointer({x, y}, 0);
    if (kind == display::PointerInput::Down) {
        list.trackButton(hit, false, 0);
        list.trackButton(hit, true, 0);
    } else if (kind == display::PointerInput::Up) {
        list.trackButton(hit, false, 0);
    } else {
        list.trackButton(hit, list.mouseTrack.state == 3 || list.mouseTrack.state == 4, 0);
    }
    player.dispatchMouseEvent(&list, kind, x, y, -1, nullptr);
    display::PointerInput* pointer = player.pointerInput();
    if (kind == display::PointerInput::Move && pointer && pointer->drag.target) {
        display::SPOINT point {x * list.pixelScale(), y * list.pixelScale()};
        player.doDrag(point);
    }
}

} // namespace

void GameHarness::tap(int32_t x, int32_t y)
{
    deliver(run_->player, display::PointerInput::Move, x, y);
    deliver(run_->player, display::PointerInput::Down, x, y);
    deliver(run_->player, display::PointerInput::Up, x, y);
    stepMs(1);
}

void GameHarness::drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    press(fromX, fromY);
    release(toX, toY);
}

void GameHarness::press(int32_t x, int32_t y)
{
    deliver(run_->player, display::PointerInput::Move, x, y);
    deliver(run_->player, display::PointerInput::Down, x, y);
    stepMs(1);
}

void GameHarness::release(int32_t x, int32_t y)
{
    deliver(run_->player, display::PointerInput::Move, x, y);
    stepMs(1);
    deliver(run_->player, display::PointerInput::Up, x, y);
    stepMs(1);
}

bool GameHarness::pointerHidden() const
{
    return run_->player.mouseHidden;
}

void GameHarness::stepBefore(int64_t ms)
{
    // The runner's step s runs at s / 60 s and first takes the events due by then.
    while (int64_t((run_->step + 1) * 1000 / kStepsPerSecond) < ms) {
        ++run_->step;
        run_->clock.advanceTo(run_->step * kNanosecondsPerSecond / kStepsPerSecond);
        run_->player.doPlay(1);
    }
    if (run_->clock.monotonicNanoseconds() < uint64_t(run_->step + 1) * kNanosecondsPerSecond / kStepsPerSecond)
        run_->clock.advanceTo((run_->step + 1) * kNanosecondsPerSecond / kStepsPerSecond);
}

void GameHarness::play(const platform::host::InputEvent& event)
{
    using Kind = platform::host::InputEvent::Kind;
    stepBefore(int64_t(event.timeMs));
    const int32_t x = int32_t(event.x), y = int32_t(event.y);
    if (event.kind == Kind::down)
        deliver(run_->player, display::PointerInput::Down, x, y);
    else if (event.kind == Kind::up)
        deliver(run_->player, display::PointerInput::Up, x, y);
    else if (event.kind == Kind::move)
        deliver(run_->player, display::PointerInput::Move, x, y);
}

void GameHarness::wheel(int32_t x, int32_t y, int32_t delta)
{
    if (!run_->document())
        return;
    display::SObject* hit = run_->player.movieContent().mainList().hitTestPointer({x, y}, 0);
    run_->guarded([&] {
        api::EventDispatcherObject* target = hit ? api::DisplayObject::of(hit) : nullptr;
        if (!target) {
            const vm::Atom stage = run_->get(run_->document()->toAtom(), "stage");
            target = static_cast<api::EventDispatcherObject*>(vm::atomPointer(stage));
        }
        api::EventDispatcherObject::PointerRecord pointer;
        pointer.stageX = x;
        pointer.stageY = y;
        pointer.delta = delta;
        target->dispatchMouseEvent(run_->toplevel()->core()->internConstantString("mouseWheel"), true, false, pointer);
    });
    stepMs(1);
}

std::string GameHarness::objectAt(int32_t x, int32_t y)
{
    display::SObject* hit = run_->player.movieContent().mainList().hitTestPointer({x, y}, 0);
    return hit ? run_->player.movieContent().targetPath(hit) : std::string();
}

int32_t GameHarness::currentFrame() const
{
    return run_->root ? run_->root->currentFrame() + 1 : 0;
}

int64_t GameHarness::clockMs() const
{
    return int64_t(run_->clock.monotonicNanoseconds() / 1000000);
}

std::string GameHarness::field(const std::string& name)
{
    vm::VMObject* document = run_->document();
    return document ? run_->read(document->toAtom(), name) : std::string();
}

double GameHarness::number(const std::string& name)
{
    const std::string text = field(name);
    return text.empty() || text.rfind("error", 0) == 0 ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

bool GameHarness::hasFrameScript(int32_t index)
{
    vm::VMObject* document = run_->document();
    return document && static_cast<api::MovieClipObject*>(document)->hasFrameScript(index);
}

std::string GameHarness::staticField(const std::string& className, const std::string& name)
{
    player::PlayerToplevel* toplevel = run_->toplevel();
    if (!toplevel)
        return "";
    vm::Atom type = vm::kUndefinedAtom;
    const std::string error = run_->guarded(
        [&] { type = toplevel->resolveDefinition(toplevel->movieDomainEnv(), api::NetText::stringOf(toplevel->core(), className)); });
    return error.empty() ? run_->read(type, name) : error;
}

void GameHarness::setNumber(const std::string& name, double value)
{
    if (run_->document())
        run_->write(name, run_->toplevel()->core()->doubleToAtom(value));
}

void GameHarness::setFlag(const std::string& name, bool value)
{
    run_->write(name, value ? vm::kTrueAtom : vm::kFalseAtom);
}

std::string GameHarness::loadIntoLoader(const std::string& url)
{
    player::PlayerToplevel* toplevel = run_->toplevel();
    if (!toplevel)
        return "no document";
    const std::string error = run_->guarded([&] {
        auto type = [&](const char* className) {
            return toplevel->resolveDefinition(toplevel->movieDomainEnv(), api::NetText::stringOf(toplevel->core(), className));
        };
        auto construct = [&](const char* className, int32_t argc, vm::Atom first, vm::Atom second) {
            vm::Atom argv[3] = {type(className), first, second};
            return static_cast<vm::ClassClosure*>(vm::atomPointer(argv[0]))->construct(argc, argv);
        };
        run_->loader = construct("skellan.display.Loader", 0, vm::kUndefinedAtom, vm::kUndefinedAtom);
        vm::Atom add[2] = {run_->document()->toAtom(), run_->loader};
        toplevel->callValue(run_->get(add[0], "addChild"), 1, add);
        // Movies of newer versions load into the caller's own application domain only.
        const vm::Atom domain = run_->get(type("skellan.system.ApplicationDomain"), "currentDomain");
        vm::Atom load[3] = {run_->loader, construct("skellan.net.URLRequest", 1, run_->text(url), vm::kUndefinedAtom),
                            construct("skellan.system.LoaderContext", 2, vm::kFalseAtom, domain)};
        toplevel->callValue(run_->get(run_->loader, "load"), 2, load);
    });
    if (!error.empty())
        return error;
    const bool arrived = platform::host::testing::runMainLoopUntil([&] {
        stepMs(1);
        return loaderField("content") != "null";
    });
    return arrived ? "" : "no content; console: " + (run_->console.empty() ? std::string() : run_->console.back());
}

std::string GameHarness::loaderField(const std::string& name)
{
    return vm::atomIsNull(run_->loader) ? "no loader" : run_->read(run_->loader, name);
}

std::string GameHarness::call(const std::string& name, bool withEvent)
{
    return run_->call(name, withEvent ? 1 : 0, vm::kNullObjectAtom);
}

std::string GameHarness::callWith(const std::string& name, int32_t argument)
{
    return run_->call(name, 1, vm::integerAtom(argument));
}

std::string GameHarness::callWith(const std::string& name, const std::string& argument)
{
    return run_->document() ? run_->call(name, 1, run_->text(argument)) : "no document";
}

std::string GameHarness::answer(const std::string& name, const std::string& argument)
{
    if (!run_->document())
        return "no document";
    std::string result;
    const std::string error = run_->call(name, 1, run_->text(argument), &result);
    return error.empty() ? result : error;
}

std::string GameHarness::callOn(const std::string& path, const std::string& method)
{
    return run_->call(path + "." + method, 0, vm::kUndefinedAtom);
}

std::string GameHarness::callOn(const std::string& path, const std::string& method, int32_t argument)
{
    return run_->call(path + "." + method, 1, vm::integerAtom(argument));
}

std::string GameHarness::callOn(const std::string& path, const std::string& method, const std::string& argument)
{
    return run_->document() ? run_->call(path + "." + method, 1, run_->text(argument)) : "no document";
}

void GameHarness::deactivate()
{
    if (!run_->document())
        return;
    run_->dispatch(run_->application(), "deactivate");
}

void GameHarness::activate()
{
    if (!run_->document())
        return;
    run_->dispatch(run_->application(), "activate");
    // The stage's own listeners hear it as the player broadcasts it; the harness may not call the
    // stage's guarded dispatchEvent.
    run_->guarded([&] {
        const vm::Atom stage = run_->get(run_->document()->toAtom(), "stage");
        auto* dispatcher = static_cast<api::EventDispatcherObject*>(vm::atomPointer(stage));
        dispatcher->dispatchBroadcastEvent(run_->toplevel()->core()->internConstantString("activate"));
    });
}

const std::vector<std::string>& GameHarness::console() const
{
    return run_->console;
}

void GameHarness::clearConsole()
{
    run_->console.clear();
}

} // namespace game::testing
