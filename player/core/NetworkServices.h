#pragma once

#include "legacy/HeldValue.h"
#include "net/security/UrlResolution.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
struct SoundLoadLink;
}

namespace legacy {
class ScriptObject;
}

namespace player {

class CorePlayer;
class URLRequest;
struct ScriptPlayerHandle;

// A URL taken apart for the security rules, as the player holds it.
struct UrlResolution : net::UrlResolution
{
    // False when the text could not be resolved at all.
    bool valid = false;
};

enum class SandboxType : int32_t { remote = 0, localWithFile = 1, localWithNetwork = 2, localTrusted = 3, runtime = 4, application = 5 };

// The security context of a piece of content, as the player's URL rules read it.
class SecurityContext
{
public:
    virtual ~SecurityContext() = default;

    // Contexts without a security domain get no policy answer at all.
    virtual bool hasDomain() const = 0;
    // The exact domain is the trusted one.
    virtual bool hasTrustedDomain() const = 0;
    virtual bool isApplicationDomain() const = 0;
    virtual SandboxType sandboxType() const = 0;
    // The URL of the content, and its identity resolution.
    virtual const std::string& url() const = 0;
    virtual const UrlResolution& identityUrl() const = 0;
    virtual int32_t contentVersion() const = 0;
    virtual bool exactDomainMatching() const = 0;
    // "asfunction:" calls are forbidden to this context.
    virtual bool forbidsFunctionUrls() const = 0;
    // The networking side's first marker: the context's clips may be driven by other content.
    virtual bool firstMarker() const = 0;
    // The domain's sandbox policy: 0 no opinion, 1 allowed, anything else a refusal code.
    virtual int32_t sandboxPolicy(const UrlResolution& url, int32_t policyKind) = 0;
    virtual void recordLocalTrustWarning(const std::string& resolvedUrl) = 0;
    // The stored answer to the legacy domain-matching question: 0 unasked, 1 asking, 2 refused, 3 allowed.
    virtual int32_t legacyDomainChoice() const = 0;
    virtual void promptLegacyDomainChoice(const std::string& requesterOrigin, const std::string& targetOrigin) = 0;
};

// Who asked for a load: the player, the governing context and the kind (1 data, 2 movie, 3 other).
struct URLLoadRequester
{
    CorePlayer* player = nullptr;
    SecurityContext* context = nullptr;
    int32_t loadKind = 3;
};

// The record the player keeps for a load started through a load-listener object: the target it
// watches (a level, or a clip path when path is set) and how far the load's events went.
class LoaderListener
{
public:
    virtual ~LoaderListener() = default;
    virtual void release() = 0;

    int32_t level = 0;
    std::string path;
    legacy::HeldScriptObject object;
    bool started = false;
    bool completed = false;
};

// Where a load goes: a window (undefined), a level, a clip path or a receiving object.
struct LoadTarget
{
    enum Kind : uint8_t { undefinedTarget, levelTarget, clipPathTarget, objectTarget };

    Kind kind = undefinedTarget;
    int32_t level = 0;
    std::string path;
    legacy::HeldScriptObject object;
    // A sound load into a hidden level: the sound object that waits for it.
    std::shared_ptr<display::SoundLoadLink> soundLoad;
};

// Everything a URL stream starts with.
struct URLStreamStart
{
    std::string url;
    std::vector<uint8_t> body;
    std::string headers;
    LoaderListener* listener = nullptr;
    LoadTarget target;
    uint32_t flags = 0;
    std::unique_ptr<URLLoadRequester> requester;
    bool fromQueue = false;
    std::string referrerUrl;
    int32_t contentVersion = 0;
    void* loaderContext = nullptr;
    const char* userAgent = nullptr;
    uint32_t options = 0;
};

// A load in flight: its consumer movie, its request flags and its lifecycle marks.
class URLStream
{
public:
    URLStream() = default;
    // Lets go of the consumer's handle.
    virtual ~URLStream();
    URLStream(const URLStream&) = delete;
    URLStream& operator=(const URLStream&) = delete;

    virtual bool started() const = 0;
    // A negative time-out switches the provider's time-out off.
    virtual void setProviderTimeoutMs(int32_t milliseconds) = 0;
    // Later messages of the stream are dropped.
    virtual void closeMessageTarget() = 0;
    virtual void noteDataArrived() = 0;
    // The load would replace level 0: no movie receives it yet, it is no data or sound load, and
    // its target is no clip path but level 0 (or a value that counts as 0).
    virtual bool loadsIntoLevel0() const { return false; }

    // The movie that consumes the bytes; null once that movie is gone.
    display::ScriptPlayer* consumer() const;
    void setConsumer(display::ScriptPlayer* movie);

    uint32_t flags = 0;
    int32_t contentVersion = 0;
    // The HTTP status, 0 while there is none.
    int32_t httpStatus = 0;
    int64_t bytesDelivered = 0;
    SecurityContext* securityContext = nullptr;
    bool loadDone = false;
    bool failureReported = false;

private:
    ScriptPlayerHandle* consumer_ = nullptr;
};

// A pending cross-domain check: who asks, for which URL, and whom the answer goes to.
struct PolicyCheckRequest
{
    using Completion = void (*)(PolicyCheckRequest& check, bool allowed);

    CorePlayer* player = nullptr;
    SecurityContext* context = nullptr;
    Completion completion = nullptr;
    std::string requesterUrl;
    std::string targetUrl;
    std::string identityUrl;
    // 1 exact domain matching, 2 legacy (superdomain) matching, 0 none.
    int32_t kind = 0;
    bool prompt = false;
    // The URL request that waits for the answer; owned by the check.
    URLRequest* request = nullptr;
    // What the policy files must grant: reading the target's data, sending these headers to it.
    bool checkData = true;
    bool checkHeaders = false;
    std::vector<std::string> headerNames;
    // The requester runs in the local-with-network sandbox: rules match it only by "*".
    bool localWithNetwork = false;
    // Nothing is logged for the check itself.
    bool quiet = false;
    bool firstTry = true;
    // A socket target's port and whether the connection is to be a TLS one.
    int32_t port = 0;
    bool tls = false;
    // A synchronous check never waits: undecided checks end with result 3.
    bool synchronous = false;
    // Policy files made for this check are fetched through the platform's load service.
    bool viaPlatformLoader = false;
    // 1 allowed, 4 refused, 3 undecided (synchronous checks only).
    int32_t result = 0;
    // Completes checks made without a completion function.
    std::function<void(bool allowed)> answer;

    PolicyCheckRequest() = default;
    // Releases the waiting request's loader listener and deletes it unless its maker keeps it.
    ~PolicyCheckRequest();
    PolicyCheckRequest(const PolicyCheckRequest&) = delete;
    PolicyCheckRequest& operator=(const PolicyCheckRequest&) = delete;

    // Decides at once (completing and deleting the check) or hands it to the policy-file manager.
    static void check(std::unique_ptr<PolicyCheckRequest> request);
    void complete(bool allowed)
    {
        if (completion)
            completion(*this, allowed);
        else if (answer)
            answer(allowed);
    }
};

// Scheme family, host, port and path of a URL, resolved against a base when one is given.
void resolveUrlText(const std::string& text, const UrlResolution* base, UrlResolution& out);
// A local path as a file URL; texts that already carry a scheme stay as they are.
void resolvePathText(const std::string& path, UrlResolution& out);
// Every line is "Name: value".
bool validHeaderText(const std::string& headers);
// The canonical text of an IPv4 or bracketed IPv6 literal; false for a host name.
bool canonicalIpLiteral(const std::string& host, std::string& canonical);

// What the player needs of the networking side: URL parsing, streams, header checks, the
// policy-file manager and the platform's IP-address reading.
class NetworkServices
{
public:
    virtual ~NetworkServices() = default;

    // Sets out from text, resolved against base when one is given.
    virtual void resolve(const std::string& text, const UrlResolution* base, UrlResolution& out) = 0;
    // Sets out from a local path.
    virtual void resolvePath(const std::string& path, UrlResolution& out) = 0;
    // Always answers a stream; one that failed to start says so through started().
    virtual URLStream* startStream(URLStreamStart start) = 0;
    // Valid header lines of a request.
    virtual bool validHeaderLines(const std::string& headers) = 0;
    // The policy-file manager takes the check and completes it later (then deletes it).
    virtual void requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check) = 0;
    // The canonical text of a host that is an IP literal; false for a name.
    virtual bool canonicalIpHost(const std::string& host, std::string& canonical) = 0;
    // Names of mounted volumes: a URL beginning with one is a path, not a malformed scheme.
    virtual std::vector<std::string> mountedVolumes() = 0;
};

} // namespace player
