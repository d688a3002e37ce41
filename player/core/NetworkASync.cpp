#include "player/core/NetworkASync.h"

#include "player/ScopedLock.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

namespace player {

NetworkASync::NetworkASync(ASyncManager& manager, CorePlayer* player)
    : player(player), hasPlayer(player != nullptr), manager_(manager)
{
    manager_.registerTarget(this);
}

void NetworkASync::close()
{
    closed = true;
    onClose();
}

void NetworkASync::postMessage(NetworkASyncMessageImpl* message, CorePlayer* toPlayer)
{
    CorePlayer* receiver = toPlayer ? toPlayer : player.load();
    // A target detached from its player during shutdown has nobody left to deliver to.
    if (closed || !receiver) {
        delete message;
        return;
    }
    message->next = nullptr;
    message->targetId = id;
    receiver->postAsyncMessage(message);
}

void NetworkASync::postMessageIfRegistered(NetworkASyncMessageImpl* message, int64_t targetId)
{
    ScopedLock hold(manager_.lock());
    if (manager_.findTarget(targetId))
        postMessage(message);
    else
        delete message;
}

display::ScriptPlayer* NetworkASync::movie() const
{
    return reinterpret_cast<display::ScriptPlayer*>(hiddenMovie ^ kHiddenPointerMask);
}

void NetworkASync::setMovie(display::ScriptPlayer* movie)
{
    hiddenMovie = reinterpret_cast<uint64_t>(movie) ^ kHiddenPointerMask;
}

} // namespace player
