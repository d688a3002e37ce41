#include "net/url/PlatformLoadService.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/PolicyFileManager.h"

#include <algorithm>

namespace net {

PlatformLoadService::PlatformLoadService(player::CorePlayer* player, player::PolicyFileManager* policyFiles, player::SecurityContext* holder)
    : player_(player), policyFiles_(policyFiles), holder_(holder)
{
    if (player_)
        player_->serviceListeners.add(this);
}

PlatformLoadService::~PlatformLoadService()
{
    // Checks still running answer nobody.
    *self_ = nullptr;
    detachPlayer();
}

void PlatformLoadService::detachPlayer()
{
    if (player_)
        player_->serviceListeners.remove(this);
    player_ = nullptr;
}

void PlatformLoadService::addLoad(LoadRecord record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loads_.push_back(std::move(record));
}

void PlatformLoadService::checkUrl(const std::string& url, const std::shared_ptr<CheckAnswer>& answer)
{
    if (!player_ || player_->destroying || player_->quitIssued)
        return answer->report(0);
    if (passAllChecks)
        return answer->report(1);
    if (!holder_)
        return answer->report(0);
    auto check = std::make_unique<player::PolicyCheckRequest>();
    check->player = player_;
    check->context = holder_;
    check->requesterUrl = holder_->url();
    check->targetUrl = url;
    check->viaPlatformLoader = true;
    check->answer = [self = std::weak_ptr<PlatformLoadService*>(self_), answer](bool allowed) {
        const std::shared_ptr<PlatformLoadService*> service = self.lock();
        if (service && *service)
            (*service)->complete(answer.get(), allowed);
        else
            answer->report(allowed ? 1 : 0);
    };
    pending_.push_back(answer);
    player::PolicyCheckRequest::check(std::move(check));
}

void PlatformLoadService::complete(const CheckAnswer* answer, bool allowed)
{
    auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.get() == answer; });
    if (found == pending_.end())
        return;
    const std::shared_ptr<CheckAnswer> kept = *found;
    pending_.erase(found);
    kept->report(allowed ? 1 : 0);
}

void PlatformLoadService::cancelCheck(const CheckAnswer* answer)
{
    std::erase_if(pending_, [&](const auto& entry) { return entry.get() == answer; });
}

bool PlatformLoadService::deliverNext()
{
    LoadRecord record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto ready = std::find_if(loads_.begin(), loads_.end(), [](const LoadRecord& load) { return load.ready; });
        if (ready == loads_.end())
            return false;
        record = std::move(*ready);
        loads_.erase(ready);
    }
    if (record.data.empty() || !policyFiles_)
        return true;
    // The text is the whole data: nothing of it is cut to make room for an end mark.
    const std::string body(record.data.begin(), record.data.end());
    const bool success = record.success && record.status >= 200 && record.status <= 399;
    player::PolicyFileFetcher::Headers headers;
    if (record.hasContentType)
        headers.emplace_back("Content-Type", record.contentType);
    policyFiles_->onHttpPolicyLoaded(record.requestedUrl, record.finalUrl, success, body, record.hasContentType ? &headers : nullptr);
    return true;
}

} // namespace net
