#include "player/core/NetMonitor.h"

#include "player/core/CorePlayer.h"

namespace player {

void NetMonitor::networkChanged(uint32_t)
{
    CorePlayer::enter(&player_, [](CorePlayer* player, void*) { player->networkChanged(); }, nullptr);
}

} // namespace player
