#include "platform/ios/app/PlayerIsolate.h"

#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/app/WorkerSystemServices.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/NetworkASync.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"

#include "net/security/SecurityDomain.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/SafepointScope.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <chrono>
#include <optional>
#include <utility>

namespace platform {

// The isolate's own message target in its player: what other threads post for the isolate's
// script objects is delivered through it.
class IsolateMessageTarget final : public player::NetworkASync
{
public:
    explicit IsolateMessageTarget(player::CorePlayer& player) : NetworkASync(player.asyncManager(), &player) {}
};

namespace {

class WorkMessage final : public player::NetworkASyncMessageImpl
{
public:
    explicit WorkMessage(std::function<void()> work) : work_(std::move(work)) {}
    void deliver(player::NetworkASync*) override { work_(); }

private:
    std::function<void()> work_;
};

// The worker's thread inside the heap with a collector of its own, for the worker's life.
struct WorkerHeap
{
    WorkerHeap() : collector(gc::GCHeap::instance(), gc::CollectorSettings())
    {
        gc::platformEntryLock().lock();
        frame.emplace();
        gc::platformEntryLock().unlock();
        scope.emplace(&collector);
    }
    ~WorkerHeap()
    {
        scope.reset();
        frame.reset();
    }

    gc::GC collector;
    std::optional<gc::HeapEntryFrame> frame;
    std::optional<gc::GCEnterScope> scope;
};

void enterPlayer(player::CorePlayer& player, void (*work)(player::CorePlayer*, void*), void* context = nullptr)
{
    player::CorePlayer::enter(&player, work, context);
}

} // namespace

player::SecurityContext* WorkerPlayer::rootSecurityContext()
{
    return systemServices ? systemServices->securityContextOf(nullptr) : nullptr;
}

WorkerPlayer::WorkerPlayer(player::ASyncManager& asyncManager, gc::GC* collector, player::CorePlayer& root, PlayerIsolate& isolate)
    : CorePlayer(asyncManager, collector, nullptr, &root), isolate_(isolate)
{
    versionChecked = true;
    maxCallDepth = kWorkerMaxCallDepth;
    apiVersion = root.apiVersion;
}

void WorkerPlayer::notifyAsyncMessages()
{
    isolate_.wake();
}

PlayerIsolateFactory::PlayerIsolateFactory(player::CorePlayer& mainPlayer, TraceSink traceSink)
    : mainPlayer_(mainPlayer), traceSink_(std::move(traceSink))
{
}

vm::Isolate* PlayerIsolateFactory::createIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate)
{
    return new PlayerIsolate(id, parentId, aggregate, *this);
}

// A worker is made on its creator's thread, which may read the creator's player.
PlayerIsolate::PlayerIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate, PlayerIsolateFactory& factory)
    : api::WorkerIsolate(id, parentId, aggregate), factory_(factory), contentUrl_(factory.mainPlayer().rootMovieUrl),
      contentVersion_(factory.mainPlayer().swfVersion()), inheritedSandbox_(net::applicationSandbox)
{
    if (parentId == 0) {
        player_.store(&factory.mainPlayer());
        openMessageTarget(factory.mainPlayer());
        return;
    }
    if (vm::FixedHeapRef<vm::Isolate> parent = aggregate->getIsolate(parentId)) {
        auto* creator = static_cast<PlayerIsolate*>(parent.get());
        inheritedSandbox_ = creator->contentSandbox();
        applicationPath_ = creator->applicationPath();
    }
}

PlayerIsolate::~PlayerIsolate()
{
    closeMessageTarget();
}

void PlayerIsolate::openMessageTarget(player::CorePlayer& player)
{
    std::lock_guard<std::mutex> hold(targetLock_);
    target_ = new IsolateMessageTarget(player);
}

void PlayerIsolate::closeMessageTarget()
{
    std::lock_guard<std::mutex> hold(targetLock_);
    if (!target_)
        return;
    // The manager deletes the closed target at its next sweep.
    target_->close();
    target_ = nullptr;
}

int32_t PlayerIsolate::contentSandbox() const
{
    if (!isPrimordial())
        return workerSandbox_.load();
    player::CorePlayer& main = factory_.mainPlayer();
    player::PlayerSystemServices* services = main.systemServices;
    player::SecurityContext* context = services ? services->securityContextOf(main.levels) : nullptr;
    return context ? int32_t(context->sandboxType()) : net::applicationSandbox;
}

std::string PlayerIsolate::applicationPath() const
{
    if (!isPrimordial())
        return applicationPath_;
    player::PlayerSystemServices* services = factory_.mainPlayer().systemServices;
    return services ? services->applicationDirectory() : std::string();
}

bool PlayerIsolate::post(std::function<void()> work)
{
    std::lock_guard<std::mutex> hold(targetLock_);
    if (!target_ || targetStopped_)
        return false;
    target_->postMessage(new WorkMessage(std::move(work)));
    return true;
}

bool PlayerIsolate::isDefunct()
{
    player::CorePlayer* player = player_.load();
    return !player || player->destroying || player->fatalError;
}

void PlayerIsolate::onTerminate()
{
    {
        std::lock_guard<std::mutex> hold(loopLock_);
        stopped_ = true;
        loopWake_.notify_all();
    }
    // Read on the terminating thread, the worker player's state would race with its own thread:
    // the target stops whatever that state is.
    std::lock_guard<std::mutex> hold(targetLock_);
    targetStopped_ = true;
}

void PlayerIsolate::wake()
{
    std::lock_guard<std::mutex> hold(loopLock_);
    woken_ = true;
    loopWake_.notify_all();
}

void PlayerIsolate::preparePlayer(WorkerPlayer& player)
{
    player.objectFactory = std::make_unique<api::PlatformFactory>(api::PlatformFactory::Variant::isolate);
    player.platformFactory = player.objectFactory.get();
    player.window = std::make_unique<WorkerWindow>();
    player.window->applyOptions(WindowOptions {});
}

void PlayerIsolate::runLoop(player::CorePlayer& player)
{
    for (;;) {
        player.doPlay(1);
        if (player.fatalError) {
            aggregate()->finish(this);
            return;
        }
        std::unique_lock<std::mutex> hold(loopLock_);
        loopWake_.wait_for(hold, std::chrono::milliseconds(kRunLoopStepMs), [this] { return stopped_ || woken_; });
        if (stopped_)
            return;
        woken_ = false;
    }
}

void PlayerIsolate::doRun()
{
    vm::Aggregate* owner = aggregate();
    {
        WorkerHeap heap;
        player::ASyncManager messages;
        WorkerPlayer player(messages, &heap.collector, factory_.mainPlayer(), *this);
        player_.store(&player);
        const int32_t sandbox = WorkerSystemServices::workerSandbox(inheritedSandbox_, requestedSandbox_);
        WorkerSystemServices services(contentUrl_, contentVersion_, sandbox, applicationPath_);
        workerSandbox_.store(sandbox);
        // The core made below takes the services from the player.
        player.systemServices = &services;
        preparePlayer(player);
        std::optional<PlayerScriptCore> scripts;
        scripts.emplace(player, this);
        scripts->setTraceSink(factory_.traceSink());
        enterPlayer(player, [](player::CorePlayer* entered, void*) { entered->movieContent().ensureVmCore(); });
        if (player.qvmCore()) {
            vm::SafepointScope record(player.qvmCore());
            std::string error;
            bool loaded = false;
            if (owner->getState(this) <= kRunning) {
                openMessageTarget(player);
                loaded = RootMovie::load(player, code(), "worker", error, contentUrl_) != nullptr;
            }
            if (loaded && owner->getState(this) <= kRunning && !player.fatalError)
                runLoop(player);
            closeMessageTarget();
        }
        player_.store(nullptr);
        scripts.reset();
        player.systemServices = nullptr;
    }
    owner->retireIsolate(this);
}

} // namespace platform
