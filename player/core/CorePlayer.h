#pragma once

#include "codecs/PlayerRules.h"
#include "player/PlatformCriticalSection.h"
#include "player/core/IntervalMgr.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include <cstdint>

namespace gc {
class GC;
}

namespace player {

class ASyncManager;
class NetworkASync;

// The platform-independent player: one per running movie tree, entered from the platform only
// through the entry protocol (enter). Answers the decoders' content rules.
class CorePlayer : public codecs::PlayerRules
{
public:
    // The work of one entry; runs inside the heap entry frame and the collector scope.
    using EntryWork = void (*)(CorePlayer* player, void* context);

    enum class EntryResult { done, refused, aborted, abortHandled };

    CorePlayer(ASyncManager& asyncManager, gc::GC* collector);
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    // The platform: asks the main thread to run processAsyncMessages soon; returns at once.
    virtual void notifyAsyncMessages() = 0;
    // Runs the deleting destructor of the platform player.
    virtual void destroySelf() = 0;
    virtual void onOutOfMemory() {}

    // Milliseconds of the host clock.
    int32_t clockMs() const;

    // The entry protocol: refuses while the heap cannot be entered, runs the abort handler
    // instead when an abort is pending, and unwinds back here when the heap aborts in the work.
    // A null player enters without a collector.
    static EntryResult enter(CorePlayer* player, EntryWork work, void* context);
    bool isAbortPending() const;
    void handleAbort();

    // Any thread: queues the message; the first message of an empty queue wakes the main thread
    // when its target is open.
    void postAsyncMessage(NetworkASyncMessageImpl* message);
    // Main thread: delivers queued messages for a little more than budgetMs.
    void processAsyncMessages(int32_t budgetMs);
    // Main thread, teardown: drops every message except those for busy targets of other players.
    void purgeAsyncMessages();

    ASyncManager& asyncManager() const { return asyncManager_; }
    gc::GC* collector() const { return collector_; }
    // Messages queued, for inspection.
    size_t queuedMessageCount();

    bool destroying = false;
    bool fatalError = false;
    bool swfStartReported = false;
    bool abortHandled = false;
    bool refuseEntry = false;
    int32_t doPlayNesting = 0;

    // The root movie's frame interval in milliseconds, and the due time of the next frame.
    double framePeriodMs = 0;
    double frameTargetTime = 0;
    // No timer faster than 60 per second; the platform globals turn it on.
    bool frameClamping = true;
    // A timer pass is calling timers.
    bool timerDispatching = false;
    // The level-0 movie's content version until action contexts carry their own.
    int32_t rootContentVersion = 0;
    int32_t swfVersion() const override { return destroying ? 0 : rootContentVersion; }

    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override;
    // The largest side alone.
    int32_t maxBitmapWidth() const;
    int32_t maxBitmapHeight() const { return maxBitmapWidth(); }

    IntervalMgr intervals{this};
    // The shared worker for blocking jobs, made by the platform on first use.
    NetworkASync* sharedJobWorker = nullptr;

    MessageQueue messages;
    PlatformCriticalSection messageLock;

private:
    static void deliverMessage(CorePlayer* player, void* context);
    // Returns a message taken by the drain to the head and ends the drain.
    void putBack(NetworkASyncMessageImpl* message);

    ASyncManager& asyncManager_;
    gc::GC* collector_;
};

} // namespace player
