#pragma once

#include "api/natives/system/PlatformFactory.h"
#include "api/natives/system/WorkerIsolate.h"
#include "platform/ios/app/WorkerWindow.h"
#include "player/core/CorePlayer.h"

#include "vm/concurrent/IsolateFactory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

namespace platform {

class IsolateMessageTarget;
class PlayerIsolate;

// The player of a worker: never on screen, stepped by its isolate's run loop on the worker's
// thread, which its messages wake. Its root is the main player.
class WorkerPlayer final : public player::CorePlayer
{
public:
    WorkerPlayer(player::ASyncManager& asyncManager, gc::GC* collector, player::CorePlayer& root, PlayerIsolate& isolate);

    void notifyAsyncMessages() override;
    void destroySelf() override {}
    void dispatchThrottleEvent(const char*, double) override {}
    bool platformQuery40() override { return true; }
    // A worker opens nothing.
    bool openUrl(const char*, const char*) override { return false; }
    int32_t platformQuery64() override { return 0; }
    CorePlayer* platformPlayer() override { return this; }
    // The worker's content has its one context from before its movie arrives.
    player::SecurityContext* rootSecurityContext() override;
    bool startPlatformFrameTimer(int32_t, int32_t) override { return true; }
    void stopPlatformFrameTimer() override {}
    bool platformQuery69() override { return true; }
    int32_t platformQuery72() override { return 0; }
    int32_t promptDebuggerListen() override { return 0; }
    int32_t pushNotificationStyles(const char**, int32_t) override { return 0; }
    int32_t setPushNotificationStyles(const char* const*, int32_t) override { return 0; }
    void registerForPushNotifications() override {}
    void platformHook95() override {}
    void setContentSize(int32_t, int32_t) override {}
    void platformHook97() override {}
    int32_t platformOperation109() override { return 0; }
    legacy::ScriptAtom platformOperation110() override { return legacy::ScriptAtom::undefined(); }
    legacy::ScriptAtom platformOperation111() override { return legacy::ScriptAtom::undefined(); }
    int32_t platformOperation112() override { return 0; }
    int32_t platformOperation113() override { return 1; }
    int32_t platformOperation114() override { return 1; }
    void platformOperation115() override {}
    int32_t platformOperation116() override { return 0; }
    int32_t platformOperation117() override { return 0; }
    int32_t platformOperation118() override { return 0; }

    // Made by the isolate's preparation of the player.
    std::unique_ptr<api::PlatformFactory> objectFactory;
    std::unique_ptr<WorkerWindow> window;

private:
    PlayerIsolate& isolate_;
};

// Makes the isolates of one main player's workers: the primordial isolate, which is the main
// player's, and one for each worker, which gets a player of its own on its own thread.
class PlayerIsolateFactory final : public vm::IsolateFactory
{
public:
    using TraceSink = std::function<void(const std::string& line)>;

    // The trace sink serves the workers' players too, on their threads.
    PlayerIsolateFactory(player::CorePlayer& mainPlayer, TraceSink traceSink);

    vm::Isolate* createIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate) override;

    player::CorePlayer& mainPlayer() const { return mainPlayer_; }
    const TraceSink& traceSink() const { return traceSink_; }

private:
    player::CorePlayer& mainPlayer_;
    TraceSink traceSink_;
};

// A player's isolate. The primordial one stands for the main player from the start; a worker's
// runs, on its thread, a player of its own that is never on screen, plays the worker's movie and
// runs its run loop until the worker is terminated or its player fails, then tears it down.
// Work posted for the isolate's script objects runs inside its player, between its steps.
class PlayerIsolate final : public api::WorkerIsolate
{
public:
    // A 0.25 s repeating timer lets a worker's player step.
    static constexpr int32_t kRunLoopStepMs = 250;

    PlayerIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate, PlayerIsolateFactory& factory);
    ~PlayerIsolate() override;

    bool post(std::function<void()> work) override;
    bool isDefunct() override;
    void onTerminate() override;
    void doRun() override;
    void setRequestedSandbox(int32_t type) override { requestedSandbox_ = type; }
    int32_t requestedSandbox() const { return requestedSandbox_; }
    // The sandbox (a security table's number) of the isolate's content, for the workers it makes:
    // the main player's root content's for the primordial isolate (read on the main thread), the
    // worker's own once its player is set up.
    int32_t contentSandbox() const;
    // The native path of the application's own folder, as the isolate's content sees it.
    std::string applicationPath() const;

    // Nothing posted reaches the isolate's player from now on.
    void closeMessageTarget();
    // The player's turn to step: a message came or the isolate is to stop.
    void wake();

    // What a worker's player is given before its movie: the worker variant of the platform
    // factory and a headless window of no size for its main display list.
    static void preparePlayer(WorkerPlayer& player);

private:
    void openMessageTarget(player::CorePlayer& player);
    // Steps the player at the run loop's pace and whenever it is woken, until stopped.
    void runLoop(player::CorePlayer& player);

    PlayerIsolateFactory& factory_;
    std::atomic<player::CorePlayer*> player_ {nullptr};
    // Copied from the creator when the isolate is made.
    std::string contentUrl_;
    int32_t contentVersion_ = 0;
    int32_t inheritedSandbox_;
    std::string applicationPath_;
    int32_t requestedSandbox_ = 0;
    std::atomic<int32_t> workerSandbox_ {0};
    std::mutex targetLock_;
    IsolateMessageTarget* target_ = nullptr;
    // Terminated: nothing posted is taken any more.
    bool targetStopped_ = false;
    std::mutex loopLock_;
    std::condition_variable loopWake_;
    bool woken_ = false;
    bool stopped_ = false;
};

} // namespace platform
