#include "player/core/RemoteNotificationTargets.h"

#include <algorithm>

namespace player {

void RemoteNotificationTargets::remove(RemoteNotificationTarget* target)
{
    auto found = std::find(targets_.begin(), targets_.end(), target);
    if (found != targets_.end())
        targets_.erase(found);
}

bool RemoteNotificationTargets::contains(const RemoteNotificationTarget* target) const
{
    return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

template <class Call>
void RemoteNotificationTargets::deliver(Call call)
{
    // Listeners run script, which can remove targets or let the collector finalize them.
    const std::vector<RemoteNotificationTarget*> snapshot = targets_;
    for (RemoteNotificationTarget* target : snapshot) {
        if (contains(target))
            call(target);
    }
}

void RemoteNotificationTargets::deliverToken(const std::string& tokenId)
{
    deliver([&](RemoteNotificationTarget* target) { target->remoteNotificationToken(tokenId); });
}

void RemoteNotificationTargets::deliverRegistrationFailure(int64_t code)
{
    deliver([&](RemoteNotificationTarget* target) { target->remoteNotificationRegistrationFailed(code); });
}

} // namespace player
