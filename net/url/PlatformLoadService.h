#pragma once

#include "player/core/ServiceListeners.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {
class CorePlayer;
class PolicyFileManager;
class SecurityContext;
}

namespace net {

// Where loads made by the platform's own URL system report back to the player: finished loads
// of policy files wait here until the player's network tick hands them, one per tick, to the
// policy files; and the platform asks here whether the player's sandbox rules let a URL load.
// It is one of the player's service listeners from its making to its end.
class PlatformLoadService final : public player::ServiceListener
{
public:
    // A load the platform finished.
    struct LoadRecord
    {
        std::string requestedUrl;
        // After redirects.
        std::string finalUrl;
        int32_t status = 0;
        bool success = false;
        bool hasContentType = false;
        std::string contentType;
        std::vector<uint8_t> data;
        bool ready = true;
    };

    // Hears the answer to one URL check: 0 refused, 1 allowed.
    class CheckAnswer
    {
    public:
        virtual ~CheckAnswer() = default;
        virtual void report(int32_t answer) = 0;
    };

    // Checks run under the holder's context; without one every check is refused.
    PlatformLoadService(player::CorePlayer* player, player::PolicyFileManager* policyFiles, player::SecurityContext* holder);
    ~PlatformLoadService() override;
    PlatformLoadService(const PlatformLoadService&) = delete;
    PlatformLoadService& operator=(const PlatformLoadService&) = delete;

    // Debugging only: every URL check passes at once. Off unless a debug key turns it on.
    bool passAllChecks = false;

    // The platform side, from any thread.
    void addLoad(LoadRecord record);

    // The answer goes to answer, at once or when the sandbox check ends.
    void checkUrl(const std::string& url, const std::shared_ptr<CheckAnswer>& answer);
    // Drops the check still waiting to answer answer.
    void cancelCheck(const CheckAnswer* answer);
    // The first ready load goes to the policy files; answers whether one went.
    bool deliverNext();
    // The player's network tick.
    bool tick() override { return deliverNext(); }
    // The player goes: every later check is refused at once, and the player calls it no more.
    void detachPlayer();
    size_t pendingChecks() const { return pending_.size(); }

private:
    void complete(const CheckAnswer* answer, bool allowed);

    player::CorePlayer* player_;
    player::PolicyFileManager* policyFiles_;
    player::SecurityContext* holder_;
    std::mutex mutex_;
    std::vector<LoadRecord> loads_;
    std::vector<std::shared_ptr<CheckAnswer>> pending_;
    // Shared with checks that may outlive the service.
    std::shared_ptr<PlatformLoadService*> self_ = std::make_shared<PlatformLoadService*>(this);
};

} // namespace net
