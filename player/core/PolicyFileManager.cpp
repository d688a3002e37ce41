#include "player/core/PolicyFileManager.h"

#include "legacy/StringRep16.h"
#include "net/text/XmlTextParser16.h"
#include "net/SocketEngine.h"
#include "net/security/SecurityContextTable.h"
#include "platform/host/core/Utf8.h"
#include "player/core/NetworkServices.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace player {

namespace {

constexpr const char* kMasterFileName = "/crossdomain.xml";
constexpr const char kPolicyRequest[] = "<policy-file-request/>";

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool sameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

bool beginsNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && sameNoCase(text.substr(0, prefix.size()), prefix);
}

bool finishesNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && sameNoCase(text.substr(text.size() - suffix.size()), suffix);
}

int32_t defaultPortOf(const std::string& scheme)
{
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    if (scheme == "rtmp")
        return 1935;
    return -1;
}

// The canonical text of an IP literal host (IPv6 in brackets); false for a name.
bool canonicalIp(const std::string& host, std::string& out)
{
    if (canonicalIpLiteral(host, out))
        return true;
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    in6_addr address;
    if (bare.find(':') == std::string::npos || inet_pton(AF_INET6, bare.c_str(), &address) != 1)
        return false;
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &address, text, sizeof text);
    out = std::string("[") + text + "]";
    return true;
}

// A URL split at its authority: scheme (as written), host, port text and what follows.
struct UrlParts
{
    bool valid = false;
    std::string scheme;
    std::string host;
    std::string port;
    std::string rest;
};

UrlParts splitUrl(const std::string& url)
{
    UrlParts parts;
    const size_t separator = url.find("://");
    if (separator == std::string::npos || separator == 0)
        return parts;
    parts.scheme = url.substr(0, separator);
    const size_t start = separator + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        parts.host = authority.substr(0, colon);
        parts.port = authority.substr(colon + 1);
    } else {
        parts.host = authority;
    }
    parts.rest = url.substr(end);
    parts.valid = !parts.host.empty();
    return parts;
}

// Removes a default port and writes IP hosts canonically.
std::string normalizeUrl(const std::string& url)
{
    UrlParts parts = splitUrl(url);
    if (!parts.valid)
        return url;
    std::string canonical;
    std::string host = canonicalIp(parts.host, canonical) ? canonical : parts.host;
    std::string port = parts.port;
    if (!port.empty() && port == std::to_string(defaultPortOf(lowerAscii(parts.scheme))))
        port.clear();
    return parts.scheme + "://" + host + (port.empty() ? "" : ":" + port) + parts.rest;
}

// The host a URL belongs to, lower case and canonical: the key of its meta-policy.
std::string hostOf(const std::string& url)
{
    UrlParts parts = splitUrl(url);
    if (!parts.valid)
        return std::string();
    std::string canonical;
    return canonicalIp(parts.host, canonical) ? canonical : lowerAscii(parts.host);
}

// Scheme, host and effective port agree: the exact domain of a URL.
bool sameExactDomain(const std::string& a, const std::string& b)
{
    UrlParts left = splitUrl(a), right = splitUrl(b);
    if (!left.valid || !right.valid || !sameNoCase(left.scheme, right.scheme) || hostOf(a) != hostOf(b))
        return false;
    auto portOf = [](const UrlParts& parts) {
        return parts.port.empty() ? std::to_string(defaultPortOf(lowerAscii(parts.scheme))) : parts.port;
    };
    return portOf(left) == portOf(right);
}

std::string decodeDotsAndSlashes(const std::string& url)
{
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && url[i + 1] == '2') {
            const char c = char(std::tolower(static_cast<unsigned char>(url[i + 2])));
            if (c == 'e' || c == 'f') {
                out += c == 'e' ? '.' : '/';
                i += 2;
                continue;
            }
        }
        out += url[i];
    }
    return out;
}

bool hasHighByteBeforeQuery(const std::string& url)
{
    for (char c : url) {
        if (c == '?')
            return false;
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// A socket target: "xmlsocket://" or "tlssocket://", a host, ':' and a port of 1-65535.
bool splitSocketTarget(const std::string& url, std::string& host, int32_t& port, bool& tls)
{
    tls = beginsNoCase(url, "tlssocket://");
    if (!tls && !beginsNoCase(url, "xmlsocket://"))
        return false;
    UrlParts parts = splitUrl(url);
    if (!parts.valid || !parts.rest.empty() || parts.port.empty() || parts.port.size() > 5
        || parts.port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(parts.port);
    if (port < 1 || port > 65535)
        return false;
    std::string canonical;
    host = canonicalIp(parts.host, canonical) ? canonical : lowerAscii(parts.host);
    return true;
}

bool isHostName(const std::string& text)
{
    if (text.empty() || text.find(':') != std::string::npos || text.front() == '[' || text.back() == ']' || text.front() == '.'
        || text.back() == '.' || text.find("..") != std::string::npos)
        return false;
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-'; });
}

bool validHeaderList(const std::string& text)
{
    if (text == "*")
        return true;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty())
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            const bool last = i + 1 == name.size();
            if (c <= 0x20 || c >= 0x7F || c == ',' || c == ':' || (c == '*' && !last))
                return false;
        }
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool headerMatches(const std::string& pattern, const std::string& name)
{
    if (pattern == "*")
        return true;
    if (!pattern.empty() && pattern.back() == '*')
        return beginsNoCase(name, pattern.substr(0, pattern.size() - 1));
    return sameNoCase(pattern, name);
}

bool isLoopbackHost(const std::string& host)
{
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host.rfind("169.254.", 0) == 0
           || beginsNoCase(host, "[fe80:");
}

const char* metaPolicyName(int32_t value)
{
    switch (value) {
    case PolicyFileManager::kAll:
        return "all";
    case PolicyFileManager::kByContentType:
        return "by-content-type";
    case PolicyFileManager::kByFtpFilename:
        return "by-ftp-filename";
    case PolicyFileManager::kMasterOnly:
        return "master-only";
    default:
        return "none";
    }
}

const char* messageName(int32_t id)
{
    switch (id) {
    case 55: return "IDS_CONSOLE_NO_POLICY_FILE";
    case 56: return "IDS_CONSOLE_BAD_POLICY_FILE";
    case 57: return "IDS_CONSOLE_PREFIX_OK";
    case 58: return "IDS_CONSOLE_PREFIX_WARNING";
    case 59: return "IDS_CONSOLE_PREFIX_ERROR";
    case 60: return "IDS_CONSOLE_GOOD_POLICY_FILE";
    case 61: return "IDS_CONSOLE_BAD_POLICY_FILE_TYPE";
    case 62: return "IDS_CONSOLE_NO_POLICY_FILE_TYPE";
    case 63: return "IDS_CONSOLE_POLICY_FILE_NO_HEADERS";
    case 64: return "IDS_CONSOLE_POLICY_FILE_REDIRECT";
    case 65: return "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN";
    case 67: return "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN";
    case 68: return "IDS_CONSOLE_META_POLICY_HDR_FTP";
    case 69: return "IDS_CONSOLE_META_POLICY_HDR_CONFLICT";
    case 70: return "IDS_CONSOLE_META_POLICY_HDR_PREV";
    case 71: return "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP";
    case 72: return "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER";
    case 73: return "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE";
    case 74: return "IDS_CONSOLE_META_POLICY_BAD_BY_FTP";
    case 75: return "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE";
    case 76: return "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN";
    case 77: return "IDS_CONSOLE_META_POLICY_FILE_PREV";
    case 78: return "IDS_CONSOLE_META_POLICY_DEFAULT";
    case 80: return "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT";
    case 81: return "IDS_CONSOLE_META_POLICY_IMPLICIT";
    case 82: return "IDS_CONSOLE_META_POLICY_REJECT";
    case 83: return "IDS_CONSOLE_POLICY_FILE_TOO_BIG";
    case 84: return "IDS_CONSOLE_MASTER_SELF_INVALIDATED";
    case 85: return "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC";
    case 86: return "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW";
    case 87: return "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY";
    case 88: return "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY";
    case 89: return "IDS_CONSOLE_SOCKET_UNAVAILABLE";
    case 91: return "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR";
    case 93: return "IDS_CONSOLE_POLICY_REASON_DATA";
    case 94: return "IDS_CONSOLE_POLICY_REASON_HEADERS";
    default: return "IDS_<?>";
    }
}

bool isPolicyContentType(const std::string& type)
{
    return sameNoCase(type, "text/x-cross-domain-policy") || sameNoCase(type, "text/cross-domain-policy");
}

const std::string* headerValue(const PolicyFileFetcher::Headers& headers, const char* name)
{
    for (const auto& [key, value] : headers) {
        if (sameNoCase(key, name))
            return &value;
    }
    return nullptr;
}

bool attribute(const net::XmlTextNode16& node, const char* name, std::string& value)
{
    for (const net::XmlTextAttribute16& entry : node.attributes) {
        if (sameNoCase(platform::host::utf16ToUtf8(entry.name), name)) {
            value = platform::host::utf16ToUtf8(entry.value);
            return true;
        }
    }
    return false;
}

// A leading byte-order mark goes before the text is tokenised.
std::string withoutByteOrderMark(const std::string& body)
{
    for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (body.compare(0, std::strlen(mark), mark) == 0)
            return body.substr(std::strlen(mark));
    }
    return body;
}

} // namespace

// The connection that fetches one socket policy file: sends the request, collects the reply up to
// its NUL byte.
class PolicySocket final : public net::SocketClient
{
public:
    PolicySocket(PolicyFileManager& manager, PolicyFile& file) : manager_(manager), file_(file) {}

    void connected() override
    {
        connected_ = true;
        manager_.onSocketConnect(file_, false);
    }
    void received(const uint8_t* bytes, size_t count) override { manager_.onSocketData(file_, bytes, count); }
    void closed() override { manager_.onSocketClose(file_); }
    void failed() override
    {
        if (connected_) {
            replyFailed = true;
            manager_.onSocketClose(file_);
        } else {
            manager_.onSocketConnect(file_, true);
        }
    }

    std::unique_ptr<net::SocketConnection> connection;
    std::vector<uint8_t> reply;
    size_t capacity = 0;
    bool validated = false;
    bool replyFailed = false;
    bool finished = false;

private:
    PolicyFileManager& manager_;
    PolicyFile& file_;
    bool connected_ = false;
};

PolicyFile::PolicyFile() = default;
PolicyFile::~PolicyFile() = default;

PolicyFileManager::PolicyFileManager(PolicyFileFetcher* fetcher, net::SocketEngine* sockets, Clock clock, Log log)
    : fetcher_(fetcher), sockets_(sockets), clock_(std::move(clock)), log_(std::move(log))
{
}

PolicyFileManager::~PolicyFileManager()
{
    // Whoever waits is going too: nobody is told.
    shuttingDown_ = true;
    for (auto& file : files_) {
        if (file->socket)
            file->socket->connection.reset();
    }
}

void PolicyFileManager::shutDown()
{
    shuttingDown_ = true;
    std::vector<std::unique_ptr<PolicyFile>> files = std::move(files_);
    files_.clear();
    for (auto& file : files) {
        if (file->socket)
            file->socket->connection.reset();
        for (auto& waiting : file->waitingRequests)
            waiting->complete(false);
        file->waitingRequests.clear();
    }
}

void PolicyFileManager::log(int32_t level, int32_t message, const std::string& detail)
{
    if (!log_)
        return;
    const int32_t prefix = level == kOk ? 57 : level == kWarning ? 58 : 59;
    // The URLs of a detail lose their query and user information: a log holds no secret.
    std::string shown;
    for (size_t start = 0; start < detail.size();) {
        const size_t end = std::min(detail.find(' ', start), detail.size());
        const std::string_view word(detail.data() + start, end - start);
        shown += word.find("://") == std::string_view::npos ? std::string(word) : net::urlForReport(word);
        if (end < detail.size())
            shown += ' ';
        start = end + 1;
    }
    log_(level, message, std::string(messageName(prefix)) + messageName(message) + (shown.empty() ? "" : " " + shown) + "\n");
}

std::string PolicyFileManager::masterPolicyUrl(const std::string& url)
{
    const size_t separator = url.find("://");
    if (separator == std::string::npos)
        return url;
    const size_t slash = url.find('/', separator + 3);
    return url.substr(0, slash) + kMasterFileName;
}

std::string PolicyFileManager::policyScope(const std::string& url)
{
    const std::string decoded = decodeDotsAndSlashes(url);
    const size_t separator = decoded.find("://");
    const size_t start = separator == std::string::npos ? 0 : separator + 3;
    const size_t queryAt = decoded.find_first_of("?#", start);
    const std::string head = decoded.substr(0, queryAt);
    const size_t slash = head.rfind('/');
    std::string scope = slash != std::string::npos && slash >= start ? head.substr(0, slash + 1) : head + "/";
    return normalizeUrl(scope);
}

bool PolicyFileManager::covers(const PolicyFile& file, const std::string& targetUrl)
{
    const std::string decoded = decodeDotsAndSlashes(targetUrl);
    const size_t separator = decoded.find("://");
    if (separator == std::string::npos)
        return false;
    const size_t start = separator + 3;
    const size_t queryAt = std::min(decoded.find('?', start), decoded.size());
    std::vector<std::string> kept;
    size_t position = start;
    size_t segments = 0;
    while (true) {
        const size_t slash = decoded.find('/', position);
        const bool last = slash == std::string::npos || slash >= queryAt;
        if (++segments > 98)
            return false;
        if (last) {
            // The last segment keeps the query as written.
            const std::string tail = decoded.substr(position);
            if (decoded.substr(position, queryAt - position) == "..") {
                if (kept.size() <= 1)
                    return false;
                kept.back() = decoded.substr(queryAt);
            } else {
                kept.push_back(tail);
            }
            break;
        }
        const std::string segment = decoded.substr(position, slash - position);
        if (segment == "..") {
            if (kept.size() <= 1)
                return false;
            kept.pop_back();
        } else {
            kept.push_back(segment);
        }
        position = slash + 1;
    }
    std::string rebuilt = decoded.substr(0, start);
    for (size_t i = 0; i < kept.size(); ++i)
        rebuilt += (i ? "/" : "") + kept[i];
    rebuilt = normalizeUrl(rebuilt) + "/";
    auto within = [&](const std::string& scope) {
        if (scope.empty() || !beginsNoCase(rebuilt, scope))
            return false;
        // A socket scope names a host only: "xmlsocket://h" must not cover "xmlsocket://hx:80".
        const char next = rebuilt.size() > scope.size() ? rebuilt[scope.size()] : '/';
        return !file.isSocket || next == ':' || next == '/';
    };
    return within(file.scopeUrl) || (file.isSocket && within(file.tlsScopeUrl));
}

bool PolicyFileManager::fileOwned(const PolicyFile* file) const
{
    return std::any_of(files_.begin(), files_.end(), [&](const auto& owned) { return owned.get() == file; });
}

void PolicyFileManager::setUrl(PolicyFile& file, const std::string& url, bool final)
{
    if (final)
        file.finalUrl = url;
    else
        file.requestedUrl = file.finalUrl = url;
    file.scopeUrl = policyScope(url);
    file.isMaster = url == masterPolicyUrl(url);
    DomainState& domain = domainState(file.domain);
    if (file.isMaster)
        domain.masterPolicy = &file;
    else if (domain.masterPolicy == &file)
        domain.masterPolicy = nullptr;
}

PolicyFile* PolicyFileManager::queueHttpFile(const std::string& url, bool isExplicit, bool viaPlatformLoader)
{
    if (shuttingDown_)
        return nullptr;
    auto file = std::make_unique<PolicyFile>();
    file->domain = hostOf(url);
    file->isExplicit = isExplicit;
    file->viaPlatformLoader = viaPlatformLoader;
    setUrl(*file, url, false);
    files_.insert(files_.begin(), std::move(file));
    return files_.front().get();
}

void PolicyFileManager::loadPolicyFile(const std::string& text)
{
    std::string host;
    int32_t port = 0;
    bool tls = false;
    if (splitSocketTarget(text, host, port, tls)) {
        for (const SocketLocation& location : socketLocations_) {
            if (sameNoCase(location.host, host))
                return;
        }
        socketLocations_.insert(socketLocations_.begin(),
                                {std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port), host, port});
        return;
    }
    const std::string url = normalizeUrl(text);
    if (!beginsNoCase(url, "http://") && !beginsNoCase(url, "https://") && !beginsNoCase(url, "ftp://")
        && !beginsNoCase(url, "rtmp://"))
        return;
    for (const auto& file : files_) {
        if (sameNoCase(file->requestedUrl, url) || sameNoCase(file->finalUrl, url))
            return;
    }
    queueHttpFile(url, true, false);
}

void PolicyFileManager::service()
{
    if (shuttingDown_)
        return;
    retiredSockets_.clear();
    const uint32_t time = now();
    // Settling a file may add or drop files: walk the ones there were, while they last.
    std::vector<PolicyFile*> snapshot;
    for (const auto& file : files_)
        snapshot.push_back(file.get());
    for (PolicyFile* current : snapshot) {
        if (!fileOwned(current))
            continue;
        PolicyFile& file = *current;
        if (file.state == PolicyFile::kNew)
            startFetch(file);
        else if (file.state == PolicyFile::kLoading && file.isSocket && file.timeoutEnabled && file.socket
                 && ((time - file.loadStart) & 0x7FFFFFFF) >= kSocketTimeoutMs) {
            file.timedOut = true;
            log(kWarning, 80, file.requestedUrl);
            finishSocketReply(file, true);
        }
    }
    for (PolicyFile* current : snapshot) {
        if (!fileOwned(current))
            continue;
        PolicyFile& file = *current;
        if (file.state == PolicyFile::kLoaded) {
            file.state = PolicyFile::kReady;
            recheckWaiting(file);
        }
    }
}

void PolicyFileManager::startFetch(PolicyFile& file)
{
    if (file.isSocket)
        return startSocketFetch(file);
    file.state = PolicyFile::kLoading;
    if (fetcher_)
        fetcher_->fetch(file.requestedUrl);
    else
        onHttpPolicyLoaded(file.requestedUrl, file.requestedUrl, false, std::string(), nullptr);
}

void PolicyFileManager::expireFailedFiles()
{
    const uint32_t time = now();
    for (size_t i = 0; i < files_.size();) {
        PolicyFile* file = files_[i].get();
        if (file->state == PolicyFile::kFailed && ((time - file->failedAt) & 0x7FFFFFFF) >= kFailedFileLifetimeMs)
            destroyFile(file);
        else
            ++i;
    }
}

void PolicyFileManager::destroyFile(PolicyFile* file)
{
    for (auto& [name, domain] : domains_) {
        if (domain.masterPolicy == file)
            domain.masterPolicy = nullptr;
    }
    for (auto& other : files_) {
        auto& dependents = other->dependents;
        dependents.erase(std::remove(dependents.begin(), dependents.end(), file), dependents.end());
    }
    const auto found = std::find_if(files_.begin(), files_.end(), [&](const auto& owned) { return owned.get() == file; });
    if (found == files_.end())
        return;
    std::unique_ptr<PolicyFile> owned = std::move(*found);
    files_.erase(found);
    if (owned->socket) {
        owned->socket->connection.reset();
        retiredSockets_.push_back(std::move(owned->socket));
    }
    for (auto& waiting : owned->waitingRequests)
        waiting->complete(false);
}

void PolicyFileManager::onHttpPolicyLoaded(const std::string& requestedText, const std::string& finalText, bool success,
                                           const std::string& body, const PolicyFileFetcher::Headers* headers)
{
    if (shuttingDown_)
        return;
    const std::string requestedUrl = normalizeUrl(requestedText);
    const std::string finalUrl = normalizeUrl(finalText.empty() ? requestedText : finalText);
    PolicyFile* file = nullptr;
    for (const auto& candidate : files_) {
        if (!candidate->isSocket && candidate->state == PolicyFile::kLoading && sameNoCase(candidate->requestedUrl, requestedUrl)) {
            file = candidate.get();
            break;
        }
    }
    if (!file)
        return;
    if (!success) {
        if (!file->waitingRequests.empty())
            log(file->isExplicit ? kError : kWarning, 55, file->requestedUrl);
        file->state = PolicyFile::kFailed;
        file->failedAt = now();
        return settle(*file);
    }

    const bool wasMaster = file->isMaster;
    const std::string oldScope = file->scopeUrl;
    setUrl(*file, finalUrl, true);
    const bool scopeChanged = oldScope != file->scopeUrl;
    const bool inDomain = sameExactDomain(finalUrl, requestedUrl);
    bool duplicate = false;
    for (const auto& other : files_) {
        if (other.get() == file || other->state == PolicyFile::kSuperseded)
            continue;
        for (const std::string* url : {&requestedUrl, &finalUrl}) {
            if (sameNoCase(other->requestedUrl, *url) || sameNoCase(other->finalUrl, *url))
                duplicate = true;
        }
    }

    bool acceptableType = true;
    bool noneThisResponse = false;
    DomainState& domain = domainState(file->domain);
    const bool overHttp = beginsNoCase(finalUrl, "http://") || beginsNoCase(finalUrl, "https://");
    if (overHttp && headers) {
        const std::string* type = headerValue(*headers, "Content-Type");
        file->contentType = type ? type->substr(0, type->find(';')) : std::string();
        while (!file->contentType.empty() && file->contentType.back() == ' ')
            file->contentType.pop_back();
        acceptableType = beginsNoCase(file->contentType, "text/") || sameNoCase(file->contentType, "application/xml")
                         || sameNoCase(file->contentType, "application/xhtml+xml");
        const std::string* meta = headerValue(*headers, "X-Permitted-Cross-Domain-Policies");
        if (!meta)
            meta = headerValue(*headers, "Permitted-Cross-Domain-Policies");
        if (meta)
            noneThisResponse = !applyHeaderMetaPolicy(*file, *meta);
    } else if (overHttp) {
        if (!noHeadersLogged_)
            log(kWarning, 63, std::string());
        noHeadersLogged_ = true;
        domain.httpMetaPolicy = kAll;
        domain.httpSource = kNoHeaders;
    }
    if (inDomain && scopeChanged)
        log(kWarning, 64, finalUrl);

    if (hasHighByteBeforeQuery(finalUrl)) {
        log(kError, 103, finalUrl);
        file->state = PolicyFile::kRejected;
    } else if (!inDomain) {
        log(kError, 65, finalUrl);
        file->state = PolicyFile::kRejected;
    } else if (duplicate) {
        file->state = PolicyFile::kSuperseded;
    } else if (noneThisResponse) {
        log(kError, 71, finalUrl);
        file->state = PolicyFile::kRejected;
    } else if (acceptableType) {
        if (parsePolicy(*file, body)) {
            file->state = PolicyFile::kReady;
        } else {
            file->state = PolicyFile::kRejected;
            log(kError, 56, finalUrl);
        }
    } else {
        log(kError, file->contentType.empty() ? 62 : 61, finalUrl);
        file->state = PolicyFile::kRejected;
    }

    if (file->state == PolicyFile::kReady && domain.httpSource == kUnknown && !file->isMaster && !wasMaster) {
        PolicyFile* master = domain.masterPolicy;
        if (!master || !fileOwned(master))
            master = queueHttpFile(masterPolicyUrl(finalUrl), false, file->viaPlatformLoader);
        if (master && (master->state == PolicyFile::kNew || master->state == PolicyFile::kLoading || master->state == PolicyFile::kLoaded)) {
            file->state = PolicyFile::kLoading;
            master->dependents.push_back(file);
            return;
        }
    }
    settle(*file);
}

void PolicyFileManager::settle(PolicyFile& file)
{
    if (file.state == PolicyFile::kReady && !file.isSocket) {
        DomainState& domain = domainState(file.domain);
        if (domain.httpSource == kUnknown) {
            if (isPolicyContentType(file.contentType)) {
                log(kWarning, 81, file.finalUrl);
                domain.httpMetaPolicy = kByContentType;
                domain.httpSource = kContentType;
            } else {
                log(kWarning, 78, file.finalUrl);
                domain.httpMetaPolicy = kMasterOnly;
                domain.httpSource = kDefault;
            }
        }
        bool accepted = false;
        switch (domain.httpMetaPolicy) {
        case kAll:
            accepted = true;
            break;
        case kByContentType:
            accepted = isPolicyContentType(file.contentType);
            break;
        case kByFtpFilename: {
            const std::string path = file.finalUrl.substr(0, file.finalUrl.find_first_of("?#"));
            accepted = finishesNoCase(path, kMasterFileName);
            break;
        }
        case kMasterOnly:
            accepted = file.isMaster;
            break;
        default:
            break;
        }
        if (!accepted) {
            file.state = PolicyFile::kRejected;
            if (file.isMaster && domain.httpMetaPolicy == kNone && domain.httpSource == kSiteControl) {
                if (!file.accessRules.empty() || !file.headerRules.empty())
                    log(kError, 84, file.finalUrl);
            } else {
                log(kError, 82, file.finalUrl + " " + metaPolicyName(domain.httpMetaPolicy));
            }
        } else {
            log(kOk, 60, file.finalUrl);
        }
    }
    recheckWaiting(file);
    std::vector<PolicyFile*> dependents = std::move(file.dependents);
    file.dependents.clear();
    for (PolicyFile* dependent : dependents) {
        if (!fileOwned(dependent))
            continue;
        dependent->state = PolicyFile::kReady;
        settle(*dependent);
    }
}

void PolicyFileManager::recheckWaiting(PolicyFile& file)
{
    std::vector<std::unique_ptr<PolicyCheckRequest>> waiting = std::move(file.waitingRequests);
    file.waitingRequests.clear();
    for (auto& check : waiting)
        checkRequest(std::move(check));
}

bool PolicyFileManager::applyHeaderMetaPolicy(PolicyFile& file, const std::string& value)
{
    int32_t combined = 0;
    bool conflict = false;
    bool noneThisResponse = false;
    size_t position = 0;
    while (position < value.size()) {
        const size_t end = std::min(value.find_first_of(", ", position), value.size());
        const std::string token = lowerAscii(value.substr(position, end - position));
        position = end + 1;
        if (token.empty())
            continue;
        int32_t named = 0;
        if (token == "none-this-response")
            noneThisResponse = true;
        else if (token == "all")
            named = kAll;
        else if (token == "by-content-type")
            named = kByContentType;
        else if (token == "master-only")
            named = kMasterOnly;
        else if (token == "none")
            named = kNone;
        else if (token == "by-ftp-filename")
            log(kError, 68, file.finalUrl);
        else
            log(kError, 67, token);
        if (named) {
            if (combined && combined != named)
                conflict = true;
            combined = std::max(combined, named);
        }
    }
    if (conflict)
        log(kError, 69, file.finalUrl);
    if (combined) {
        DomainState& domain = domainState(file.domain);
        if (domain.httpSource == kUnknown || combined == domain.httpMetaPolicy) {
            domain.httpMetaPolicy = combined;
        } else {
            log(kError, 70, file.finalUrl + " " + metaPolicyName(domain.httpMetaPolicy));
            if (!(domain.httpSource == kHeader && domain.httpMetaPolicy > combined))
                domain.httpMetaPolicy = combined;
        }
        domain.httpSource = kHeader;
    }
    return !noneThisResponse;
}

void PolicyFileManager::applySiteControl(PolicyFile& file, const std::string& value)
{
    if (!file.isMaster)
        return log(kWarning, 72, file.finalUrl);
    const std::string token = lowerAscii(value);
    const bool overHttp = beginsNoCase(file.finalUrl, "http://") || beginsNoCase(file.finalUrl, "https://");
    int32_t named = 0;
    if (token == "all")
        named = kAll;
    else if (token == "by-content-type")
        named = overHttp ? kByContentType : (log(kError, 73, file.finalUrl), 0);
    else if (token == "by-ftp-filename")
        named = beginsNoCase(file.finalUrl, "ftp://") ? kByFtpFilename : (log(kError, 74, file.finalUrl), 0);
    else if (token == "master-only")
        named = kMasterOnly;
    else if (token == "none")
        named = kNone;
    else if (token == "none-this-response")
        log(kError, 75, file.finalUrl);
    else
        log(kError, 76, value);
    if (!named)
        return;
    DomainState& domain = domainState(file.domain);
    int32_t& meta = file.isSocket ? domain.socketMetaPolicy : domain.httpMetaPolicy;
    int32_t& source = file.isSocket ? domain.socketSource : domain.httpSource;
    if (source == kUnknown) {
        meta = named;
        source = kSiteControl;
    } else if (source == kHeader && meta != named) {
        log(kError, 77, file.finalUrl);
    }
}

bool PolicyFileManager::formRule(PolicyFile& file, const std::string* domain, const std::string* secure, const std::string* headers,
                                 const std::string* ports, PolicyRule& rule)
{
    if (!domain)
        return false;
    const bool overHttps = beginsNoCase(file.finalUrl, "https://");
    if (secure && file.isSocket && !isLoopbackHost(file.address.empty() ? file.host : file.address))
        log(kWarning, 92, file.finalUrl);
    if (secure && !file.isSocket && !overHttps) {
        log(kWarning, 91, file.finalUrl);
        secure = nullptr;
    }
    if (!secure || *secure == "default")
        rule.allowsInsecure = !overHttps;
    else if (*secure == "true")
        rule.allowsInsecure = false;
    else if (*secure == "false")
        rule.allowsInsecure = true;
    else
        return false;
    if (headers) {
        if (!validHeaderList(*headers))
            return false;
        size_t start = 0;
        while (start <= headers->size()) {
            const size_t comma = std::min(headers->find(',', start), headers->size());
            rule.headers.push_back(headers->substr(start, comma - start));
            start = comma + 1;
        }
    }
    if (file.isSocket) {
        bool valid = false;
        rule.ports = parsePortList(file, ports ? *ports : std::string(), valid);
        if (!ports || !valid)
            return false;
    }
    std::string canonical;
    if (*domain == "*" || isHostName(*domain) || (domain->rfind("*.", 0) == 0 && isHostName(domain->substr(2))))
        rule.domain = *domain;
    else if (canonicalIp(*domain, canonical))
        rule.domain = canonical;
    else
        return false;
    return true;
}

std::vector<PortRange> PolicyFileManager::parsePortList(PolicyFile& file, const std::string& text, bool& valid)
{
    valid = false;
    std::vector<PortRange> ranges;
    if (text == "*") {
        valid = true;
        return {PortRange {true, 0, 0}};
    }
    const bool low = file.port < 1024;
    size_t position = 0;
    while (position < text.size()) {
        const size_t comma = std::min(text.find(',', position), text.size());
        const std::string item = text.substr(position, comma - position);
        const size_t dash = item.find('-');
        const std::string first = item.substr(0, dash);
        const std::string second = dash == std::string::npos ? first : item.substr(dash + 1);
        auto digits = [](const std::string& run) {
            return !run.empty() && run.size() <= 9 && run.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(first) || !digits(second))
            return {};
        PortRange range {false, std::stoi(first), std::stoi(second)};
        if (!low && range.from >= 1 && range.from <= 1023 && range.to >= 1024)
            range.from = 1024;
        auto bad = [&](int32_t port) { return port <= 0 || port > 65535 || (!low && port < 1024); };
        if (bad(range.from) || range.to < range.from || bad(range.to))
            log(kWarning, 85, item + " " + file.finalUrl);
        else
            ranges.push_back(range);
        position = comma + 1;
        if (comma == text.size() - 1)
            return {};
    }
    valid = !ranges.empty();
    return ranges;
}

bool PolicyFileManager::parsePolicy(PolicyFile& file, const std::string& body)
{
    const std::u16string text = legacy::StringRep16::decode(withoutByteOrderMark(body), 6);
    net::XmlTextParser16 parser;
    parser.init(text, 6, false, true);
    net::XmlTextNode16 node;
    bool rootSeen = false, rootClosed = false, siteControlSeen = false, ok = true;
    std::string mustClose;
    auto nameOf = [&](const net::XmlTextNode16& tag) { return platform::host::utf16ToUtf8(std::u16string_view(text).substr(tag.offset, tag.length)); };
    auto fail = [&] {
        ok = false;
        return false;
    };
    auto skipElement = [&](const std::string& name) {
        int depth = 1;
        while (depth > 0) {
            if (parser.next(node) != net::XmlTextParser16::kNode)
                return false;
            if (node.kind == net::XmlTextNode16::kXmlDeclaration || node.kind == net::XmlTextNode16::kDoctype)
                return false;
            if (node.kind != net::XmlTextNode16::kTag || node.empty)
                continue;
            const std::string inner = nameOf(node);
            if (inner == name)
                ++depth;
            else if (inner == "/" + name)
                --depth;
        }
        return true;
    };
    while (ok) {
        const int result = parser.next(node);
        if (result == net::XmlTextParser16::kEndOfInput)
            break;
        if (result != net::XmlTextParser16::kNode)
            fail();
        else if (!rootSeen) {
            if (node.kind == net::XmlTextNode16::kXmlDeclaration || node.kind == net::XmlTextNode16::kDoctype)
                continue;
            if (node.kind != net::XmlTextNode16::kTag || nameOf(node) != "cross-domain-policy")
                fail();
            rootSeen = true;
            rootClosed = node.empty;
        } else if (rootClosed || node.kind != net::XmlTextNode16::kTag) {
            fail();
        } else {
            const std::string name = nameOf(node);
            if (!mustClose.empty()) {
                if (name != "/" + mustClose)
                    fail();
                mustClose.clear();
                continue;
            }
            if (name == "/cross-domain-policy") {
                rootClosed = true;
            } else if (name[0] == '/') {
                fail();
            } else if (name == "site-control") {
                std::string value;
                if (!node.empty || siteControlSeen)
                    fail();
                siteControlSeen = true;
                if (attribute(node, "permitted-cross-domain-policies", value))
                    applySiteControl(file, value);
            } else if (name == "allow-access-from" || name == "allow-http-request-headers-from") {
                const bool headerRule = name == "allow-http-request-headers-from";
                std::string domain, secure, headers, ports;
                const bool hasDomain = attribute(node, "domain", domain);
                const bool hasSecure = attribute(node, "secure", secure);
                const bool hasHeaders = attribute(node, "headers", headers);
                const bool hasPorts = attribute(node, "to-ports", ports);
                PolicyRule rule;
                const bool formed = headerRule ? hasHeaders && formRule(file, hasDomain ? &domain : nullptr, hasSecure ? &secure : nullptr,
                                                                        &headers, nullptr, rule)
                                               : formRule(file, hasDomain ? &domain : nullptr, hasSecure ? &secure : nullptr, nullptr,
                                                          hasPorts ? &ports : nullptr, rule);
                if (!formed)
                    log(kWarning, 86, name + " " + domain + " " + file.finalUrl);
                else
                    (headerRule ? file.headerRules : file.accessRules).push_back(std::move(rule));
                if (!node.empty)
                    mustClose = name;
            } else if (name == "tls-required" && file.isSocket && beginsNoCase(file.finalUrl, "xmlsocket://")) {
                queueSocketFile("tlssocket://" + file.host + ":" + std::to_string(file.port), file.host, file.port, file.isExplicit);
                fail();
            } else if (!node.empty && !skipElement(name)) {
                fail();
            }
        }
    }
    if (!ok || !rootSeen || !rootClosed || !mustClose.empty()) {
        file.accessRules.clear();
        file.headerRules.clear();
        return false;
    }
    return true;
}

bool PolicyFileManager::matchRule(const PolicyFile& file, int32_t kind, const std::string& requester, bool insecureRequester,
                                  const std::vector<std::string>* headerNames, int32_t port) const
{
    if (port != 0 && (!file.isSocket || (port < 1024 && file.port >= 1024)))
        return false;
    for (const PolicyRule& rule : kind == 0 ? file.accessRules : file.headerRules) {
        if (insecureRequester && !rule.allowsInsecure)
            continue;
        if (port != 0 && std::none_of(rule.ports.begin(), rule.ports.end(), [&](const PortRange& range) {
                return range.any || (port >= range.from && port <= range.to);
            }))
            continue;
        if (headerNames && !std::all_of(headerNames->begin(), headerNames->end(), [&](const std::string& name) {
                return std::any_of(rule.headers.begin(), rule.headers.end(), [&](const std::string& pattern) { return headerMatches(pattern, name); });
            }))
            continue;
        if (rule.domain == "*")
            return true;
        if (requester == "*")
            continue;
        if (rule.domain.rfind("*.", 0) == 0) {
            const std::string suffix = rule.domain.substr(2);
            if (sameNoCase(requester, suffix) || finishesNoCase(requester, "." + suffix))
                return true;
        } else if (sameNoCase(rule.domain, requester)) {
            return true;
        }
    }
    return false;
}

void PolicyFileManager::grant(std::unique_ptr<PolicyCheckRequest> check)
{
    if (!check->quiet)
        log(kOk, 87, check->targetUrl + " " + check->requesterUrl);
    check->result = 1;
    check->complete(true);
}

void PolicyFileManager::refuse(std::unique_ptr<PolicyCheckRequest> check, int32_t message, const std::string& detail)
{
    if (message)
        log(kError, message, detail);
    check->result = 4;
    check->complete(false);
}

void PolicyFileManager::checkRequest(std::unique_ptr<PolicyCheckRequest> check)
{
    if (shuttingDown_)
        return refuse(std::move(check), 0, std::string());
    const bool firstTry = check->firstTry;
    check->firstTry = false;
    if (hasHighByteBeforeQuery(check->targetUrl))
        return refuse(std::move(check), 104, check->targetUrl);
    if (firstTry && !check->quiet && check->checkData)
        log(kOk, 93, check->targetUrl);
    if (check->checkHeaders) {
        if (check->headerNames.empty())
            return refuse(std::move(check), 0, std::string());
        if (firstTry && !check->quiet)
            log(kOk, 94, check->targetUrl);
    }
    expireFailedFiles();

    const bool localWithNetwork = check->localWithNetwork || (check->context && check->context->sandboxType() == SandboxType::localWithNetwork);
    const std::string requester = localWithNetwork ? std::string("*") : hostOf(check->requesterUrl);
    const bool insecure = !beginsNoCase(check->requesterUrl, "https:");
    std::string socketHost;
    int32_t socketPort = 0;
    bool tls = false;
    const bool socket = splitSocketTarget(check->targetUrl, socketHost, socketPort, tls);
    const std::string target = socket ? check->targetUrl : normalizeUrl(check->targetUrl);
    const std::string host = socket ? socketHost : hostOf(target);
    if (host.empty())
        return refuse(std::move(check), 88, target);
    if (socket) {
        check->port = socketPort;
        check->tls = check->tls || tls;
        if (firstTry) {
            for (size_t i = 0; i < files_.size();) {
                PolicyFile* file = files_[i].get();
                if (file->isSocket && file->state == PolicyFile::kFailed && file->host == host && file->address.empty())
                    destroyFile(file);
                else
                    ++i;
            }
        }
        PolicyFile* master = socketMasterFile(host, check->tls);
        if (!master)
            return refuse(std::move(check), 0, std::string());
        if (master->state == PolicyFile::kNew || master->state == PolicyFile::kLoading || master->state == PolicyFile::kLoaded) {
            if (check->synchronous) {
                check->result = 3;
                return check->complete(false);
            }
            master->waitingRequests.push_back(std::move(check));
            return;
        }
        addLocationFiles(host, *master);
    }

    const std::string defaultUrl = socket ? target : masterPolicyUrl(target);
    bool defaultKnown = false;
    bool dataGranted = !check->checkData && !socket;
    bool headersGranted = !check->checkHeaders || socket;
    PolicyFile* pending = nullptr;
    PolicyFile* granter = nullptr;
    for (const auto& owned : files_) {
        PolicyFile& file = *owned;
        if (socket && (!file.isSocket || file.host != host))
            continue;
        if (sameNoCase(file.requestedUrl, defaultUrl) || sameNoCase(file.finalUrl, defaultUrl))
            defaultKnown = true;
        if (!covers(file, target))
            continue;
        if (file.state == PolicyFile::kNew || file.state == PolicyFile::kLoading || file.state == PolicyFile::kLoaded) {
            if (!pending)
                pending = &file;
            continue;
        }
        if (file.state != PolicyFile::kReady)
            continue;
        if (socket && file.isSocket) {
            dataGranted = dataGranted || matchRule(file, 0, requester, insecure, nullptr, socketPort);
        } else {
            if (!dataGranted)
                dataGranted = matchRule(file, 0, requester, insecure, nullptr, 0);
            if (!headersGranted)
                headersGranted = matchRule(file, 1, requester, insecure, &check->headerNames, 0);
        }
        if (dataGranted && headersGranted) {
            granter = &file;
            break;
        }
    }
    if (granter) {
        if (check->tls && !beginsNoCase(granter->finalUrl, "tlssocket://"))
            return refuse(std::move(check), 88, target);
        return grant(std::move(check));
    }
    if (check->synchronous) {
        if (!pending && defaultKnown)
            return refuse(std::move(check), 88, target);
        check->result = 3;
        return check->complete(false);
    }
    if (pending) {
        pending->waitingRequests.push_back(std::move(check));
        return;
    }
    if (!defaultKnown) {
        const DomainState& domain = domainState(host);
        const bool forbidden = socket ? domain.socketMetaPolicy != kAll : domain.httpMetaPolicy == kNone;
        if (!forbidden) {
            PolicyFile* file = socket ? queueSocketFile(target, host, socketPort, false)
                                      : queueHttpFile(defaultUrl, false, check->viaPlatformLoader);
            if (file) {
                file->waitingRequests.push_back(std::move(check));
                return;
            }
        }
    }
    if (socket && socketPort >= 1024 && sameNoCase(host, requester))
        return refuse(std::move(check), 79, check->identityUrl);
    refuse(std::move(check), 88, target);
}

PolicyFile* PolicyFileManager::queueSocketFile(const std::string& url, const std::string& host, int32_t port, bool isExplicit)
{
    if (shuttingDown_)
        return nullptr;
    auto file = std::make_unique<PolicyFile>();
    file->isSocket = true;
    file->requestedUrl = file->finalUrl = url;
    file->host = host;
    file->domain = host;
    file->port = port;
    file->isMaster = port == masterSocketPort;
    file->isExplicit = isExplicit;
    file->timeoutEnabled = !isExplicit;
    file->scopeUrl = "xmlsocket://" + host;
    file->tlsScopeUrl = "tlssocket://" + host;
    files_.insert(files_.begin(), std::move(file));
    return files_.front().get();
}

PolicyFile* PolicyFileManager::socketMasterFile(const std::string& host, bool tls)
{
    for (const auto& file : files_) {
        if (file->isSocket && file->host == host && file->port == masterSocketPort && file->state != PolicyFile::kSuperseded)
            return file.get();
    }
    const bool isExplicit = std::any_of(socketLocations_.begin(), socketLocations_.end(), [&](const SocketLocation& location) {
        return sameNoCase(location.host, host) && location.port == masterSocketPort;
    });
    return queueSocketFile(std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(masterSocketPort), host,
                           masterSocketPort, isExplicit);
}

void PolicyFileManager::addLocationFiles(const std::string& host, PolicyFile& master)
{
    const int32_t metaPolicy = domainState(master.domain).socketMetaPolicy;
    for (const SocketLocation& location : socketLocations_) {
        if (!sameNoCase(location.host, host))
            continue;
        const bool exists = std::any_of(files_.begin(), files_.end(), [&](const auto& file) {
            return file->isSocket && file->host == host && file->port == location.port;
        });
        if (exists)
            continue;
        PolicyFile* file = queueSocketFile(location.key, host, location.port, true);
        if (file && metaPolicy != kAll) {
            log(kError, 82, location.key + " " + metaPolicyName(metaPolicy));
            file->state = PolicyFile::kRejected;
        }
    }
}

void PolicyFileManager::startSocketFetch(PolicyFile& file)
{
    if (socketLoads_ >= kMaxSocketFetches)
        return;
    file.state = PolicyFile::kLoading;
    ++socketLoads_;
    if (!sockets_)
        return onSocketPolicyLoaded(file, false, std::string());
    file.socket = std::make_unique<PolicySocket>(*this, file);
    if (file.timeoutEnabled)
        file.loadStart = now();
    const bool tls = beginsNoCase(file.requestedUrl, "tlssocket://");
    file.socket->connection = sockets_->connect(file.host, file.port, tls, *file.socket);
    if (!file.socket->connection)
        finishSocketReply(file, true);
}

void PolicyFileManager::onSocketConnect(PolicyFile& file, bool failed)
{
    if (!file.socket || file.socket->finished)
        return;
    if (failed)
        return finishSocketReply(file, true);
    file.socket->connection->send(reinterpret_cast<const uint8_t*>(kPolicyRequest), sizeof kPolicyRequest);
}

void PolicyFileManager::onSocketData(PolicyFile& file, const uint8_t* bytes, size_t length)
{
    PolicySocket* socket = file.socket.get();
    if (!socket || socket->finished)
        return;
    std::vector<uint8_t>& reply = socket->reply;
    const size_t needed = reply.size() + length;
    if (needed > socket->capacity) {
        if (socket->capacity + length > kMaxSocketReply) {
            file.socketError = PolicyFile::kReplyTooBig;
            return finishSocketReply(file, true);
        }
        socket->capacity = needed + 1001 - ((needed + 1 - socket->capacity) % 1000);
    }
    reply.insert(reply.end(), bytes, bytes + length);
    if (std::memchr(bytes, 0, length))
        return finishSocketReply(file, false);
    if (socket->validated)
        return;
    const std::u16string text = legacy::StringRep16::decode(withoutByteOrderMark(std::string(reply.begin(), reply.end())), 6);
    net::XmlTextParser16 parser;
    parser.init(text, 6, false, true);
    net::XmlTextNode16 node;
    while (parser.next(node) == net::XmlTextParser16::kNode) {
        if (node.kind == net::XmlTextNode16::kXmlDeclaration || node.kind == net::XmlTextNode16::kDoctype)
            continue;
        if (node.kind == net::XmlTextNode16::kTag && std::u16string_view(text).substr(node.offset, node.length) == u"cross-domain-policy") {
            socket->validated = true;
            return;
        }
        file.socketError = PolicyFile::kNotAPolicy;
        return finishSocketReply(file, true);
    }
}

void PolicyFileManager::onSocketClose(PolicyFile& file)
{
    PolicySocket* socket = file.socket.get();
    if (!socket || socket->finished)
        return;
    finishSocketReply(file, socket->replyFailed || socket->reply.empty());
}

void PolicyFileManager::finishSocketReply(PolicyFile& file, bool failed)
{
    std::string text;
    if (file.socket) {
        file.socket->finished = true;
        const std::vector<uint8_t>& reply = file.socket->reply;
        text.assign(reply.begin(), std::find(reply.begin(), reply.end(), uint8_t(0)));
        // The socket may be the caller: it goes on the next service tick.
        file.socket->connection.reset();
        retiredSockets_.push_back(std::move(file.socket));
    }
    onSocketPolicyLoaded(file, !failed, text);
}

void PolicyFileManager::onSocketPolicyLoaded(PolicyFile& file, bool success, const std::string& text)
{
    if (shuttingDown_)
        return;
    DomainState& domain = domainState(file.domain);
    if (file.state == PolicyFile::kSuperseded) {
        --socketLoads_;
        return recheckWaiting(file);
    }
    if (success) {
        const bool parsed = parsePolicy(file, text);
        if (domain.socketSource == kUnknown) {
            domain.socketMetaPolicy = kAll;
            domain.socketSource = kDefault;
        }
        if (parsed && file.isMaster && domain.socketMetaPolicy == kNone) {
            file.state = PolicyFile::kRejected;
            if (!file.accessRules.empty())
                log(kError, 84, file.finalUrl);
        } else if (parsed) {
            file.state = PolicyFile::kReady;
            log(kOk, 60, file.finalUrl);
        } else {
            file.state = PolicyFile::kRejected;
            log(file.isExplicit ? kError : kWarning, 56, file.finalUrl);
        }
    } else if (file.timedOut) {
        file.state = PolicyFile::kFailed;
        file.failedAt = now();
    } else if (file.socketError == PolicyFile::kNotAPolicy) {
        log(file.isExplicit ? kError : kWarning, 56, file.finalUrl);
        file.state = PolicyFile::kRejected;
    } else if (file.socketError == PolicyFile::kReplyTooBig) {
        log(kError, 83, file.finalUrl);
        file.state = PolicyFile::kRejected;
    } else {
        file.state = PolicyFile::kFailed;
        file.failedAt = now();
        if (file.isExplicit)
            log(kError, 55, file.finalUrl);
    }
    if (domain.socketSource == kUnknown) {
        domain.socketMetaPolicy = kAll;
        domain.socketSource = kDefault;
    }
    --socketLoads_;
    if (file.state == PolicyFile::kReady)
        file.state = PolicyFile::kLoaded;
    else
        recheckWaiting(file);
}

} // namespace player
