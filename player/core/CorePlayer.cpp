#include "player/core/CorePlayer.h"

#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "platform/host/core/Clock.h"
#include "player/ScopedLock.h"
#include "player/core/ASyncManager.h"
#include "player/core/NetworkASync.h"

#include <csetjmp>

namespace player {

namespace {

struct Delivery
{
    NetworkASyncMessageImpl* message;
    NetworkASync* target;
};

// Kept free of objects with destructors: an abort long-jumps out of it.
void runWork(CorePlayer* player, CorePlayer::EntryWork work, void* context)
{
    gc::GC* collector = player ? player->collector() : nullptr;
    if (!collector) {
        work(player, context);
        return;
    }
    gc::GCEnterScope collectorScope(collector);
    work(player, context);
}

} // namespace

CorePlayer::CorePlayer(ASyncManager& asyncManager, gc::GC* collector)
    : PlayerRules(0), asyncManager_(asyncManager), collector_(collector)
{
}

CorePlayer::~CorePlayer()
{
    while (NetworkASyncMessageImpl* message = messages.takeHead())
        delete message;
}

int32_t CorePlayer::clockMs() const
{
    return int32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) const
{
    if (width < 0 || height < 0)
        return false;
    int32_t version = swfVersion();
    int64_t pixels = int64_t(width) * height;
    if (version >= 13)
        return width < 107374183 && height < 107374183 && pixels < 536870912;
    if (version > 9)
        return width < 8192 && height < 8192 && pixels < 16777216;
    return width <= 2880 && height <= 2880;
}

int32_t CorePlayer::maxBitmapWidth() const
{
    int32_t version = swfVersion();
    return version < 10 ? 2880 : version < 13 ? 8192 : 107374182;
}

bool CorePlayer::isAbortPending() const
{
    if (abortHandled)
        return false;
    gc::GCHeap* heap = gc::GCHeap::instance();
    bool inFrame = gc::HeapEntryFrame::current() != nullptr;
    if (!heap || heap->status() != gc::HeapStatus::abort || inFrame)
        return refuseEntry;
    return true;
}

void CorePlayer::handleAbort()
{
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) == 0)
        runWork(this, [](CorePlayer* player, void*) {
            player->abortHandled = true;
            player->destroySelf();
        }, nullptr);
}

CorePlayer::EntryResult CorePlayer::enter(CorePlayer* player, EntryWork work, void* context)
{
    if (player && player->isAbortPending()) {
        player->handleAbort();
        return EntryResult::abortHandled;
    }
    gc::platformEntryLock().lock();
    if (gc::GCHeap::entryRefused()) {
        gc::platformEntryLock().unlock();
        return EntryResult::refused;
    }
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) != 0)
        return EntryResult::aborted;
    runWork(player, work, context);
    return EntryResult::done;
}

void CorePlayer::deliverMessage(CorePlayer*, void* context)
{
    auto* delivery = static_cast<Delivery*>(context);
    delivery->message->deliver(delivery->target);
}

void CorePlayer::postAsyncMessage(NetworkASyncMessageImpl* message)
{
    int64_t targetId = message->targetId;
    bool wasEmpty;
    {
        ScopedLock hold(messageLock);
        wasEmpty = messages.head == nullptr;
        messages.append(message);
    }
    // The message lock is released first: it is never held while the manager lock is taken.
    if (wasEmpty && asyncManager_.findTarget(targetId))
        notifyAsyncMessages();
}

void CorePlayer::processAsyncMessages(int32_t budgetMs)
{
    if (doPlayNesting > 0)
        return;
    int32_t start = clockMs();
    int32_t elapsed = 0;
    for (bool first = true;; first = false) {
        NetworkASyncMessageImpl* message;
        {
            ScopedLock hold(messageLock);
            if (first && messages.draining)
                return;
            messages.draining = true;
            if (!messages.head) {
                messages.draining = false;
                return;
            }
            if (elapsed > budgetMs) {
                messages.draining = false;
                message = nullptr;
            } else {
                message = messages.takeHead();
            }
        }
        if (!message) {
            // Out of time. The targets are looked at after the message lock is released: it is
            // never held while the manager lock is taken.
            bool hasTargets;
            {
                ASyncTargetIterator targets(asyncManager_, this);
                hasTargets = targets.next() != nullptr;
            }
            if (hasTargets)
                notifyAsyncMessages();
            return;
        }

        NetworkASync* target = asyncManager_.findTarget(message->targetId);
        if (target && isAbortPending()) {
            // The abort handler destroys the player; the message stays queued with the rest.
            putBack(message);
            handleAbort();
            return;
        }
        EntryResult result = EntryResult::done;
        if (target) {
            Delivery delivery{message, target};
            result = enter(this, &CorePlayer::deliverMessage, &delivery);
        }
        if (result == EntryResult::refused) {
            // Nothing ran: the message waits at the head for an entry that is allowed.
            putBack(message);
            return;
        }
        delete message;
        if (result != EntryResult::done) {
            ScopedLock hold(messageLock);
            messages.draining = false;
            return;
        }
        elapsed = clockMs() - start;
    }
}

void CorePlayer::putBack(NetworkASyncMessageImpl* message)
{
    ScopedLock hold(messageLock);
    messages.pushFront(message);
    messages.draining = false;
}

void CorePlayer::purgeAsyncMessages()
{
    NetworkASyncMessageImpl* taken;
    {
        ScopedLock hold(messageLock);
        messages.draining = true;
        taken = messages.head;
        messages.head = messages.tail = nullptr;
    }
    MessageQueue kept;
    while (NetworkASyncMessageImpl* message = taken) {
        taken = message->next;
        NetworkASync* target = asyncManager_.findTarget(message->targetId);
        if (target && target->player && target->player != this && !target->isDeletable())
            kept.append(message);
        else
            delete message;
    }
    // Other threads may have posted meanwhile; what was kept was posted before them.
    ScopedLock hold(messageLock);
    if (kept.head) {
        kept.tail->next = messages.head;
        if (!messages.tail)
            messages.tail = kept.tail;
        messages.head = kept.head;
    }
    messages.draining = false;
}

size_t CorePlayer::queuedMessageCount()
{
    ScopedLock hold(messageLock);
    size_t count = 0;
    for (NetworkASyncMessageImpl* message = messages.head; message; message = message->next)
        ++count;
    return count;
}

} // namespace player
