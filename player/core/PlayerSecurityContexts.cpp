#include "player/core/PlayerSecurityContexts.h"

#include "display/ScriptPlayer.h"
#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityCommand.h"

#include <algorithm>

namespace player {

const UrlResolution& TableSecurityContext::identityUrl() const
{
    static_cast<net::UrlResolution&>(identity_) = context_.identityUrl();
    identity_.valid = !identity_.url.empty();
    return identity_;
}

int32_t TableSecurityContext::sandboxPolicy(const UrlResolution& url, int32_t policyKind)
{
    net::SandboxPolicy* policy = context_.sandboxPolicy();
    return policy ? policy->checkUrlRequest(url, &context_, policyKind) : 0;
}

void TableSecurityContext::recordLocalTrustWarning(const std::string& resolvedUrl)
{
    context_.table->reportLocalAccess(context_.identityUrl().url, resolvedUrl, true, context_.swfVersion, context_.swfVersion);
}

PlayerSecurityContexts::PlayerSecurityContexts()
    : table_(*this)
{
}

PlayerSecurityContexts::~PlayerSecurityContexts() = default;

SecurityContext* PlayerSecurityContexts::wrap(net::SecurityContext* context)
{
    if (!context)
        return nullptr;
    std::unique_ptr<TableSecurityContext>& view = views_[context];
    if (!view) {
        view = std::make_unique<TableSecurityContext>(*context);
        contexts_[view.get()] = context;
    }
    return view.get();
}

SecurityContext* PlayerSecurityContexts::contextFor(const std::string& url, int32_t version, uint32_t fileAttributes, const void* movie)
{
    if (url.empty())
        return nullptr;
    UrlResolution resolution;
    resolution.set(url);
    bool quillScript3 = fileAttributes & display::ScriptPlayer::ScriptVersion3;
    int32_t localNetworkRequest = (fileAttributes & display::ScriptPlayer::UsesNetwork) ? 2 : 1;
    return wrap(table_.findOrCreateContext(resolution, version > 0 ? version : 5, quillScript3, localNetworkRequest, movie));
}

SecurityContext* PlayerSecurityContexts::contextInSandbox(const std::string& url, int32_t version, int32_t sandboxType)
{
    UrlResolution resolution;
    resolution.set(url);
    return wrap(table_.contextInSandbox(resolution, version > 0 ? version : 5, sandboxType));
}

SecurityContext* PlayerSecurityContexts::contextOf(display::ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    return contextFor(movie->resolvedUrl(), movie->swfVersion(), movie->fileAttributes(), movie);
}

void PlayerSecurityContexts::trustFolder(const std::string& folder)
{
    // Held in the form the table reads a file URL's path in, colons between the names.
    UrlResolution url;
    url.set(net::pathToFileUrl(folder, true, false));
    std::string path = url.path;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    trustedFolders_.push_back(path);
}

int32_t PlayerSecurityContexts::trustedLocation(const std::string& path) const
{
    // A parent segment could lead out of a trusted folder: such a path is never trusted.
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find(':', start), path.size());
        if (path.compare(start, end - start, "..") == 0 || (end == start && start > 0 && end < path.size()))
            return 0;
        start = end + 1;
    }
    for (const std::string& folder : trustedFolders_) {
        if (folder.empty() || (path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == ':')))
            return net::localTrustedSandbox;
    }
    return 0;
}

net::SecurityContext* PlayerSecurityContexts::tableContext(SecurityContext* context) const
{
    auto found = contexts_.find(context);
    return found == contexts_.end() ? nullptr : found->second;
}

bool PlayerSecurityContexts::exactSettings(SecurityContext* context) const
{
    net::SecurityContext* table = tableContext(context);
    return table ? table->exactSettings() : true;
}

bool PlayerSecurityContexts::exactSettingsUsed(SecurityContext* context) const
{
    net::SecurityContext* table = tableContext(context);
    return table && table->exactSettingsLocked();
}

void PlayerSecurityContexts::setExactSettings(SecurityContext* context, bool value)
{
    if (net::SecurityContext* table = tableContext(context))
        table->setExactSettings(value);
}

bool PlayerSecurityContexts::useExactSettings(SecurityContext* context)
{
    net::SecurityContext* table = tableContext(context);
    return !table || table->useExactSettings();
}

void PlayerSecurityContexts::allowDomains(SecurityContext* context, bool allowInsecure, const std::vector<std::string>& entries)
{
    auto found = contexts_.find(context);
    if (found == contexts_.end())
        return;
    net::SecurityCommand command;
    command.player = this;
    command.type = allowInsecure ? net::SecurityCommand::allowInsecureDomain : net::SecurityCommand::allowDomain;
    for (const std::string& entry : entries)
        command.arguments.push_back(net::SecurityValue::ofText(entry));
    net::SecurityContext* outer = running_;
    running_ = found->second;
    net::executeSecurityCommand(command);
    running_ = outer;
}

bool PlayerSecurityContexts::canAccess(SecurityContext* accessor, SecurityContext* target) const
{
    auto from = contexts_.find(accessor);
    auto to = contexts_.find(target);
    return from != contexts_.end() && to != contexts_.end() && from->second->canAccess(to->second, true);
}

} // namespace player
