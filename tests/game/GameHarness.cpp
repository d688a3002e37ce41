#include "tests/game/GameHarness.h"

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
#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/runner/MovieRunner.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"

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
    display::ScriptPlayer* root = nullptr;
    uint64_t step = 0;
};

GameHarness::GameHarness(platform::host::ManualClock& clock, const platform::host::DeviceProfile& device)
    : run_(std::make_unique<Run>(clock, device))
{
    run_->sound.attach(run_->player);
}

GameHarness::~GameHarness() = default;

bool GameHarness::load(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::MovieRunner::readMovie(path, bytes, error))
        return false;
    run_->root = platform::MovieRunner::loadLevelZero(run_->player, bytes, path, error);
    if (!run_->root)
        return false;
    player::CorePlayerContent& content = run_->player.movieContent();
    const int32_t width = run_->player.rootMovieWidth, height = run_->player.rootMovieHeight;
    content.setView(width, height);
    // Stage points are view pixels, one to a movie pixel, as the runner lays them out.
    content.mainList().layoutStage({0, width * 20, 0, height * 20}, {0, width, 0, height}, 0, display::DisplayList::ShowAll);
    return true;
}

void GameHarness::stepMs(int32_t ms)
{
    const int64_t until = clockMs() + ms;
    while (clockMs() < until) {
        ++run_->step;
        run_->clock.advanceTo(run_->step * kNanosecondsPerSecond / kStepsPerSecond);
        run_->player.doPlay(1);
    }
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
    deliver(run_->player, display::PointerInput::Move, fromX, fromY);
    deliver(run_->player, display::PointerInput::Down, fromX, fromY);
    stepMs(1);
    deliver(run_->player, display::PointerInput::Move, toX, toY);
    stepMs(1);
    deliver(run_->player, display::PointerInput::Up, toX, toY);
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

} // namespace game::testing
