#include "player/core/ASyncManager.h"

#include "platform/host/core/Clock.h"
#include "player/ScopedLock.h"
#include "player/core/ASyncOwner.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASync.h"

#include <algorithm>
#include <vector>

namespace player {

namespace {

bool belongsTo(const NetworkASync* target, const CorePlayer* player)
{
    return target->player == player;
}

void abandonClientOf(NetworkASync* target)
{
    if (ASyncOwner* owner = target->owner())
        if (ASyncClient* client = owner->client())
            client->abandon();
}

void closeForShutdown(NetworkASync* target)
{
    abandonClientOf(target);
    target->closed = true;
    target->onClose();
}

} // namespace

ASyncManager::~ASyncManager()
{
    while (NetworkASync* target = head_) {
        head_ = target->next;
        delete target;
    }
}

void ASyncManager::registerTarget(NetworkASync* target)
{
    ScopedLock hold(lock_);
    target->id = ++lastId_;
    target->next = head_;
    head_ = target;
}

NetworkASync* ASyncManager::findAny(int64_t id)
{
    ScopedLock hold(lock_);
    for (NetworkASync* target = head_; target; target = target->next)
        if (target->id == id)
            return target;
    return nullptr;
}

NetworkASync* ASyncManager::findTarget(int64_t id)
{
    ScopedLock hold(lock_);
    NetworkASync* target = findAny(id);
    return target && !target->closed ? target : nullptr;
}

NetworkASync* ASyncManager::findClosedTarget(int64_t id)
{
    ScopedLock hold(lock_);
    NetworkASync* target = findAny(id);
    return target && target->closed ? target : nullptr;
}

void ASyncManager::sweep(CorePlayer* player)
{
    // Unlinked under the lock, deleted after it: a target's destructor waits for its own worker,
    // which may be posting a message and so taking this lock.
    NetworkASync* swept = nullptr;
    {
        ScopedLock hold(lock_);
        NetworkASync** link = &head_;
        while (NetworkASync* target = *link) {
            CorePlayer* owner = target->player;
            bool otherPlayers = player && target->hasPlayer && owner && owner != player;
            if (target->isDeletable() && !otherPlayers) {
                *link = target->next;
                target->next = swept;
                swept = target;
                continue;
            }
            link = &target->next;
        }
        for (NetworkASync* target = head_; target; target = target->next) {
            CorePlayer* owner = target->player;
            if (!target->hasPlayer || !owner)
                continue;
            if (owner->destroying || owner->fatalError)
                if (ASyncOwner* asyncOwner = target->owner())
                    asyncOwner->cancel(false);
        }
    }
    while (NetworkASync* target = swept) {
        swept = target->next;
        delete target;
    }
}

void ASyncManager::closeAll()
{
    ScopedLock hold(lock_);
    for (NetworkASync* target = head_; target; target = target->next) {
        target->closed = true;
        target->onClose();
    }
}

void ASyncManager::shutdownPlayerTargets(CorePlayer* player)
{
    // The ids are copied under the lock and the targets called outside it: their callbacks may
    // post or register, and other threads keep inserting at the head meanwhile.
    std::vector<int64_t> ids;
    {
        ScopedLock hold(lock_);
        for (NetworkASync* target = head_; target; target = target->next)
            if (belongsTo(target, player))
                ids.push_back(target->id);
    }

    bool anyBusy = false;
    for (int64_t id : ids) {
        NetworkASync* target = findAny(id);
        if (target && belongsTo(target, player) && !target->idle) {
            target->beginShutdown();
            anyBusy = true;
        }
    }
    if (player)
        player->purgeAsyncMessages();

    if (!anyBusy) {
        for (int64_t id : ids) {
            NetworkASync* target = findAny(id);
            if (target && belongsTo(target, player) && !target->closed)
                closeForShutdown(target);
        }
    } else {
        platform::host::Clock& clock = platform::host::Clock::current();
        int32_t deadline = (player ? player->clockMs() : 0) + kShutdownLimitMs;
        auto remaining = [&] {
            int32_t now = player ? player->clockMs() : int32_t(clock.monotonicNanoseconds() / 1000000);
            return deadline - now;
        };
        while (remaining() >= 1) {
            bool stillBusy = false;
            for (int64_t id : ids) {
                NetworkASync* target = findAny(id);
                if (!target || !belongsTo(target, player))
                    continue;
                if (!target->closed) {
                    closeForShutdown(target);
                    target->player = nullptr;
                }
                if (!target->idle) {
                    target->waitForShutdown(remaining(), kShutdownLimitMs);
                    stillBusy = true;
                }
            }
            int32_t left = remaining();
            if (!stillBusy || left < 1)
                break;
            clock.sleepFor(uint64_t(std::min(kShutdownPollMs, left)) * 1000000);
        }
    }
    sweep(player);
}

void ASyncManager::cancelMovieTargets(display::ScriptPlayer* movie, bool includeUnowned)
{
    struct Record
    {
        ASyncOwner* owner;
        ASyncAuxiliary* auxiliary;
    };
    std::vector<Record> chosen;
    {
        ScopedLock hold(lock_);
        for (NetworkASync* target = head_; target; target = target->next) {
            ASyncOwner* owner = target->owner();
            ASyncClient* client = owner ? owner->client() : nullptr;
            if ((client && client->movie() == movie) || (includeUnowned && target->movie() == movie))
                chosen.push_back({owner, target->auxiliary()});
        }
    }
    // Outside the lock: the callbacks may re-enter the registry.
    for (const Record& record : chosen) {
        if (record.owner) {
            if (ASyncClient* client = record.owner->client())
                client->abandon();
        } else if (includeUnowned && record.auxiliary) {
            record.auxiliary->cancel(0, 0);
        }
    }
}

void ASyncManager::abandonUnfinishedClients(CorePlayer* player)
{
    ScopedLock hold(lock_);
    for (NetworkASync* target = head_; target; target = target->next) {
        if (!belongsTo(target, player))
            continue;
        if (ASyncOwner* owner = target->owner())
            if (ASyncClient* client = owner->client(); client && !client->isFinished())
                client->abandon();
    }
}

ASyncTargetIterator::ASyncTargetIterator(ASyncManager& manager, CorePlayer* player)
    : manager_(manager), player_(player)
{
    manager_.lock().lock();
    cursor_ = manager_.head();
}

ASyncTargetIterator::~ASyncTargetIterator()
{
    manager_.lock().unlock();
}

NetworkASync* ASyncTargetIterator::next()
{
    while (NetworkASync* target = cursor_) {
        cursor_ = target->next;
        if (!player_ || target->player == player_)
            return target;
    }
    return nullptr;
}

} // namespace player
