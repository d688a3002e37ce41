#pragma once

#include "player/core/NetworkServices.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLPolicy.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace player::testing {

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
