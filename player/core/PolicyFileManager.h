#pragma once

#include "player/core/NetworkServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {
class SocketEngine;
}

namespace player {

class PolicyFileManager;
class PolicySocket;

// A range of ports a socket policy grants; `any` stands for "*".
struct PortRange
{
    bool any = false;
    int32_t from = 0;
    int32_t to = 0;
};

// One "allow-access-from" or "allow-http-request-headers-from" grant.
struct PolicyRule
{
    // "*", "*." and a host name, a host name, or a canonical IP literal.
    std::string domain;
    bool allowsInsecure = false;
    // Header patterns: "*", a name, or a name ended by '*'.
    std::vector<std::string> headers;
    std::vector<PortRange> ports;
};

// One cross-domain policy file, fetched over HTTP (or FTP) or over a socket.
class PolicyFile
{
public:
    enum State : int32_t { kNew = 0, kLoading = 1, kFailed = 2, kRejected = 3, kSuperseded = 4, kLoaded = 5, kReady = 6 };
    enum SocketError : int32_t { kNoSocketError = 0, kReplyTooBig = 1, kNotAPolicy = 2 };

    PolicyFile();
    ~PolicyFile();
    PolicyFile(const PolicyFile&) = delete;
    PolicyFile& operator=(const PolicyFile&) = delete;

    // The host whose meta-policy governs the file.
    std::string domain;
    std::string scopeUrl;
    std::string tlsScopeUrl;
    std::string requestedUrl;
    std::string finalUrl;
    std::string contentType;
    bool isMaster = false;
    bool isExplicit = false;
    bool isSocket = false;
    std::string host;
    // The address the socket policy came from; empty while unknown.
    std::string address;
    int32_t port = 0;
    std::unique_ptr<PolicySocket> socket;
    int32_t socketError = kNoSocketError;
    bool timeoutEnabled = false;
    bool timedOut = false;
    bool viaPlatformLoader = false;
    uint32_t loadStart = 0;
    State state = kNew;
    uint32_t failedAt = 0;
    std::vector<std::unique_ptr<PolicyCheckRequest>> waitingRequests;
    // Files that wait for this master file to settle.
    std::vector<PolicyFile*> dependents;
    std::vector<PolicyRule> accessRules;
    std::vector<PolicyRule> headerRules;
};

// Fetches HTTP policy files as the runtime itself; each fetch ends in the manager's
// onHttpPolicyLoaded, never inside fetch.
class PolicyFileFetcher
{
public:
    // The response headers of a load, as name and value pairs.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    virtual ~PolicyFileFetcher() = default;
    virtual void fetch(const std::string& url) = 0;
};

// The player's cross-domain policy files: it keeps every file that was asked for (by script, by the
// implicit master-file lookup or by socket connections), fetches them on the network tick, parses
// them, applies each host's meta-policy and answers the checks waiting on them.
class PolicyFileManager
{
public:
    // Message levels of the policy log.
    enum Level : int32_t { kOk = 0, kWarning = 2, kError = 3 };
    // Meta-policy values; 0 is "not yet known".
    enum MetaPolicy : int32_t { kAll = 1, kByContentType = 2, kByFtpFilename = 3, kMasterOnly = 4, kNone = 5 };
    enum MetaSource : int32_t { kUnknown = 0, kNoHeaders = 1, kDefault = 2, kContentType = 3, kHeader = 4, kSiteControl = 5 };

    static constexpr uint32_t kFailedFileLifetimeMs = 10000;
    static constexpr uint32_t kSocketTimeoutMs = 3000;
    static constexpr int32_t kMasterSocketPort = 843;
    static constexpr size_t kMaxSocketReply = 20480;
    static constexpr int32_t kMaxSocketFetches = 2;

    // Receives each log line: its level, its message number and the line's text.
    using Log = std::function<void(int32_t level, int32_t message, const std::string& line)>;
    using Clock = std::function<uint32_t()>;

    PolicyFileManager(PolicyFileFetcher* fetcher, net::SocketEngine* sockets, Clock clock, Log log = nullptr);
    ~PolicyFileManager();
    PolicyFileManager(const PolicyFileManager&) = delete;
    PolicyFileManager& operator=(const PolicyFileManager&) = delete;

    // The port a host's master socket policy is asked at; tests serve it from a free port.
    int32_t masterSocketPort = kMasterSocketPort;

    // Script's request for a policy file: an HTTP(S), FTP or RTMP URL, or a socket location.
    void loadPolicyFile(const std::string& url);
    // Starts, times out and finishes files; the player's network tick.
    void service();
    void onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrl, bool success, const std::string& body,
                            const PolicyFileFetcher::Headers* headers);
    void onSocketPolicyLoaded(PolicyFile& file, bool success, const std::string& text);
    // Decides the check (completing it) or keeps it until the files that could grant it settle.
    void checkRequest(std::unique_ptr<PolicyCheckRequest> check);
    // Ends every check that is still waiting, refused, and lets no fetch answer any more.
    void shutDown();

    bool parsePolicy(PolicyFile& file, const std::string& body);
    std::vector<PortRange> parsePortList(PolicyFile& file, const std::string& text, bool& valid);
    bool matchRule(const PolicyFile& file, int32_t kind, const std::string& requester, bool insecureRequester,
                   const std::vector<std::string>* headerNames, int32_t port) const;

    static std::string masterPolicyUrl(const std::string& url);
    static std::string policyScope(const std::string& url);
    static bool covers(const PolicyFile& file, const std::string& targetUrl);

    // The meta-policy state of a host.
    struct DomainState
    {
        int32_t httpMetaPolicy = 0;
        int32_t httpSource = kUnknown;
        int32_t socketMetaPolicy = 0;
        int32_t socketSource = kUnknown;
        PolicyFile* masterPolicy = nullptr;
    };
    DomainState& domainState(const std::string& host) { return domains_[host]; }
    const std::vector<std::unique_ptr<PolicyFile>>& files() const { return files_; }
    int32_t socketLoadsInProgress() const { return socketLoads_; }

    // Socket events of a file's fetch.
    void onSocketConnect(PolicyFile& file, bool failed);
    void onSocketData(PolicyFile& file, const uint8_t* bytes, size_t length);
    void onSocketClose(PolicyFile& file);

private:
    struct SocketLocation
    {
        std::string key;
        std::string host;
        int32_t port = 0;
    };

    PolicyFile* queueHttpFile(const std::string& url, bool isExplicit, bool viaPlatformLoader);
    PolicyFile* socketMasterFile(const std::string& host, bool tls);
    void addLocationFiles(const std::string& host, PolicyFile& master);
    PolicyFile* queueSocketFile(const std::string& url, const std::string& host, int32_t port, bool isExplicit);
    void startFetch(PolicyFile& file);
    void startSocketFetch(PolicyFile& file);
    void finishSocketReply(PolicyFile& file, bool failed);
    void setUrl(PolicyFile& file, const std::string& url, bool final);
    void settle(PolicyFile& file);
    void recheckWaiting(PolicyFile& file);
    void expireFailedFiles();
    void destroyFile(PolicyFile* file);
    bool formRule(PolicyFile& file, const std::string* domain, const std::string* secure, const std::string* headers,
                  const std::string* ports, PolicyRule& rule);
    // Applies a meta-policy header; false when it says "none-this-response".
    bool applyHeaderMetaPolicy(PolicyFile& file, const std::string& value);
    void applySiteControl(PolicyFile& file, const std::string& value);
    void refuse(std::unique_ptr<PolicyCheckRequest> check, int32_t message, const std::string& detail);
    void grant(std::unique_ptr<PolicyCheckRequest> check);
    void log(int32_t level, int32_t message, const std::string& detail);
    uint32_t now() const { return clock_ ? clock_() : 0; }
    bool fileOwned(const PolicyFile* file) const;

    PolicyFileFetcher* fetcher_;
    net::SocketEngine* sockets_;
    Clock clock_;
    Log log_;
    std::vector<std::unique_ptr<PolicyFile>> files_;
    std::vector<SocketLocation> socketLocations_;
    // Finished fetch sockets, kept until the next tick since one of them may be the caller.
    std::vector<std::unique_ptr<PolicySocket>> retiredSockets_;
    std::map<std::string, DomainState> domains_;
    int32_t socketLoads_ = 0;
    bool noHeadersLogged_ = false;
    bool shuttingDown_ = false;
};

} // namespace player
