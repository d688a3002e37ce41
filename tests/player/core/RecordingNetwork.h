#pragma once

#include "player/CStringFunctions.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// URL parsing good enough for the policy's questions (scheme family, host, port, path, relative
// URLs under a base), streams that only record, and a policy-file manager that keeps its checks.
class RecordingNetwork final : public NetworkServices
{
public:
    void resolve(const std::string& text, const UrlResolution* base, UrlResolution& out) override
    {
        out = UrlResolution();
        if (base)
            out.kind = base->kind;
        out.url = base && !hasScheme(text) ? join(base->url, text) : text;
        out.valid = !out.url.empty() && !unresolvable.count(text);
        classify(out);
    }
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
    bool validHeaderLines(const std::string& headers) override { return headers.find(':') != std::string::npos; }
    void requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check) override { policyChecks.push_back(std::move(check)); }
    bool canonicalIpHost(const std::string& host, std::string& canonical) override
    {
        int parts[4];
        char end;
        if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
            return false;
        canonical = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." + std::to_string(parts[3]);
        return true;
    }
    std::vector<std::string> mountedVolumes() override { return volumes; }

    std::vector<std::unique_ptr<RecordedStream>> streams;
    std::vector<std::unique_ptr<PolicyCheckRequest>> policyChecks;
    std::vector<std::string> volumes;
    std::set<std::string> unresolvable;
    bool startsSucceed = true;

private:
    static bool hasScheme(const std::string& text)
    {
        size_t colon = text.find(':');
        return colon != std::string::npos && colon < text.find_first_of("/?");
    }
    static std::string join(const std::string& base, const std::string& relative)
    {
        size_t authority = base.find("//");
        size_t root = authority == std::string::npos ? 0 : base.find('/', authority + 2);
        if (root == std::string::npos)
            return base + (relative[0] == '/' ? "" : "/") + relative;
        if (!relative.empty() && relative[0] == '/')
            return base.substr(0, root) + relative;
        std::string directory = base.substr(0, base.find('?'));
        return directory.substr(0, directory.rfind('/') + 1) + relative;
    }
    static void classify(UrlResolution& out)
    {
        const char* text = out.url.c_str();
        for (bool stripped = true; stripped;) {
            stripped = false;
            for (const char* prefix : {"pcast:", "feed:", "jar:", "blob:"}) {
                if (const char* after = skipPrefixNoCase(text, prefix)) {
                    text = after;
                    stripped = true;
                }
            }
        }
        if (const char* path = skipPrefixNoCase(text, "file://")) {
            out.kind = UrlResolution::file;
            out.path = path;
            return;
        }
        struct Scheme { const char* prefix; int32_t kind; int32_t port; };
        static constexpr Scheme schemes[] = {{"https:", UrlResolution::network, 443}, {"http:", UrlResolution::network, 80},
                                             {"ftp:", UrlResolution::ftp, 80}, {"rtmp:", UrlResolution::rtmp, -1},
                                             {"xmlsocket:", -1, -1}, {"app:", UrlResolution::app, -1}};
        for (const Scheme& scheme : schemes) {
            const char* rest = skipPrefixNoCase(text, scheme.prefix);
            if (!rest)
                continue;
            if (scheme.kind >= 0)
                out.kind = scheme.kind;
            out.port = scheme.port;
            while (*rest == '/')
                ++rest;
            std::string authority(rest, std::strcspn(rest, "/?#"));
            out.path = rest + authority.size();
            if (size_t colon = authority.find(':'); colon != std::string::npos) {
                out.port = std::atoi(authority.c_str() + colon + 1);
                authority.erase(colon);
            }
            out.host = scheme.kind == UrlResolution::app ? std::string() : authority;
            return;
        }
        out.path = text;
    }
};

} // namespace player::testing
