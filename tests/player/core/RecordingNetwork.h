#pragma once

#include "player/core/LocalUrlStreams.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLPolicy.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace player::testing {

// A security context with every answer a plain field.
class RecordingSecurityContext final : public SecurityContext
{
public:
    RecordingSecurityContext(SandboxType type, std::string url) : sandbox(type), contentUrl(std::move(url)) {}

    bool hasDomain() const override { return domain; }
    bool hasTrustedDomain() const override { return trusted; }
    bool isApplicationDomain() const override { return application; }
    SandboxType sandboxType() const override { return sandbox; }
    const std::string& url() const override { return contentUrl; }
    const UrlResolution& identityUrl() const override { return identity; }
    int32_t contentVersion() const override { return version; }
    bool exactDomainMatching() const override { return exact; }
    bool forbidsFunctionUrls() const override { return noFunctionUrls; }
    bool firstMarker() const override { return false; }
    int32_t sandboxPolicy(const UrlResolution&, int32_t) override { return policyAnswer; }
    void recordLocalTrustWarning(const std::string& url) override { warnings.push_back(url); }
    int32_t legacyDomainChoice() const override { return legacyChoice; }
    void promptLegacyDomainChoice(const std::string& requester, const std::string& target) override
    {
        prompts.push_back(requester + " " + target);
    }

    SandboxType sandbox;
    std::string contentUrl;
    UrlResolution identity;
    bool domain = true;
    bool trusted = false;
    bool application = false;
    int32_t version = 10;
    bool exact = true;
    bool noFunctionUrls = false;
    int32_t policyAnswer = 0;
    int32_t legacyChoice = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> prompts;
};

// A started load as the fake saw it.
class RecordedStream final : public URLStream
{
public:
    bool started() const override { return startedFlag; }
    void setProviderTimeoutMs(int32_t milliseconds) override { timeoutMs = milliseconds; }
    void closeMessageTarget() override { closed = true; }
    void noteDataArrived() override { ++dataArrivals; }

    URLStreamStart start;
    bool startedFlag = true;
    int32_t timeoutMs = 0;
    bool closed = false;
    int dataArrivals = 0;
};

// The stand-in's URL reading, streams that only record, and a policy-file manager that keeps its
// checks.
class RecordingNetwork final : public NetworkServices
{
public:
    void resolve(const std::string& text, const UrlResolution* base, UrlResolution& out) override
    {
        resolveUrlText(text, base, out);
        out.valid = out.valid && !unresolvable.count(text);
    }
    void resolvePath(const std::string& path, UrlResolution& out) override { resolvePathText(path, out); }
    URLStream* startStream(URLStreamStart start) override
    {
        auto stream = std::make_unique<RecordedStream>();
        stream->start = std::move(start);
        stream->flags = stream->start.flags;
        stream->contentVersion = stream->start.contentVersion;
        stream->startedFlag = startsSucceed;
        streams.push_back(std::move(stream));
        return streams.back().get();
    }
    bool validHeaderLines(const std::string& headers) override { return validHeaderText(headers); }
    void requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check) override { policyChecks.push_back(std::move(check)); }
    bool canonicalIpHost(const std::string& host, std::string& canonical) override { return canonicalIpLiteral(host, canonical); }
    std::vector<std::string> mountedVolumes() override { return volumes; }

    std::vector<std::unique_ptr<RecordedStream>> streams;
    std::vector<std::unique_ptr<PolicyCheckRequest>> policyChecks;
    std::vector<std::string> volumes;
    std::set<std::string> unresolvable;
    bool startsSucceed = true;
};

} // namespace player::testing
