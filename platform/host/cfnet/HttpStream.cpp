#include "platform/host/cfnet/HttpStream.h"

#include "platform/host/cfnet/UrlCache.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/Host.h"
#include "platform/host/foundation/RunLoop.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace platform::cfnet {

namespace {

// A transfer that holds this much unread body waits until the reader takes some.
constexpr size_t kHeldBodyBytes = 4 * HttpStream::kChunkBytes;
constexpr int kPollMilliseconds = 1000;

bool equalsNoCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int32_t errorOfResult(CURLcode result, long verifyResult)
{
    switch (result) {
    case CURLE_OK:
        return 0;
    case CURLE_OPERATION_TIMEDOUT:
        return kHttpTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kHttpCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return kHttpCannotConnect;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kHttpUnsupportedUrl;
    case CURLE_URL_MALFORMAT:
        return kHttpBadUrl;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return kHttpCertificateUntrusted;
    case CURLE_PEER_FAILED_VERIFICATION:
        return verifyResult != X509_V_OK ? trustErrorCode(verifyResult) : kHttpCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return verifyResult != X509_V_OK ? trustErrorCode(verifyResult) : kHttpSecureConnectionFailed;
    default:
        return kHttpConnectionLost;
    }
}

} // namespace

int32_t trustErrorCode(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return kHttpCertificateBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
        return kHttpCertificateNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return kHttpCertificateUnknownRoot;
    default:
        return kHttpCertificateUntrusted;
    }
}

struct HttpStream::Transfer : std::enable_shared_from_this<Transfer>
{
    // Set up by the owner before the transfer starts, then used only on the network thread.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpMessage request;

    mutable std::mutex lock;
    std::shared_ptr<Client> client;
    ns::RunLoop* loop = nullptr;
    std::vector<std::string> modes;
    bool notifyPending = false;
    bool started = false;
    bool closed = false;
    bool done = false;
    bool paused = false;
    bool openTold = false;
    bool endTold = false;
    HttpResponseHead head;
    // The first challenge to a request with a login is answered by curl itself, which then reads
    // the answer's head: held back until that head starts, or until its own body or the end
    // shows that it is the response after all.
    bool challengeSeen = false;
    bool challengeHeld = false;
    std::string finalUrl;
    int32_t error = 0;
    std::string body;
    uint64_t written = 0;
    // The stale answer the request asks its server to confirm.
    std::optional<UrlCache::Response> stale;
    // A copy of the body for the cache, while the answer may be kept.
    bool keeping = false;
    std::string kept;
    uint64_t receivedAt = 0;

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    bool headReady() const { return head.complete() && !challengeHeld; }
    bool caches() const { return equalsNoCase(request.method, "GET") && request.user.empty(); }
    // The head and body of an answer the cache gives, as if the server had sent them.
    void answerLocked(const UrlCache::Response& response);
    // A completed head: a confirmation of the stale answer takes its place.
    void headHeardLocked();
    void notifyLocked();
    void deliver();
};

namespace {

// The network thread: one multi handle for every transfer of the process, one cookie store.
class Engine
{
public:
    static Engine& shared()
    {
        static Engine engine;
        return engine;
    }

    void add(std::shared_ptr<HttpStream::Transfer> transfer)
    {
        post([this, transfer] {
            active_.emplace(transfer->easy, transfer);
            curl_multi_add_handle(multi_, transfer->easy);
        });
    }
    void remove(std::shared_ptr<HttpStream::Transfer> transfer)
    {
        post([this, transfer] { drop(transfer->easy); });
    }
    void resume(std::shared_ptr<HttpStream::Transfer> transfer)
    {
        post([this, transfer] {
            if (active_.count(transfer->easy))
                curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
        });
    }
    CURLSH* cookies() { return share_; }

private:
    Engine()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        thread_ = std::thread([this] { run(); });
    }
    ~Engine()
    {
        post([this] { stopping_ = true; });
        thread_.join();
        while (!active_.empty())
            drop(active_.begin()->first);
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    void post(std::function<void()> command)
    {
        {
            std::lock_guard hold(lock_);
            commands_.push_back(std::move(command));
        }
        curl_multi_wakeup(multi_);
    }

    void drop(CURL* easy)
    {
        auto found = active_.find(easy);
        if (found == active_.end())
            return;
        curl_multi_remove_handle(multi_, easy);
        active_.erase(found);
    }

    void run()
    {
        while (!stopping_) {
            std::vector<std::function<void()>> commands;
            {
                std::lock_guard hold(lock_);
                commands.swap(commands_);
            }
            for (auto& command : commands)
                command();
            if (stopping_)
                break;
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto found = active_.find(message->easy_handle);
                if (found == active_.end())
                    continue;
                std::shared_ptr<HttpStream::Transfer> transfer = found->second;
                long verifyResult = X509_V_OK;
                curl_easy_getinfo(transfer->easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
                const CURLcode result = message->data.result;
                drop(transfer->easy);
                std::lock_guard hold(transfer->lock);
                transfer->done = true;
                transfer->challengeHeld = false;
                transfer->error = errorOfResult(result, verifyResult);
                // A transfer that ends without any response has lost its connection.
                if (!transfer->error && !transfer->head.complete())
                    transfer->error = kHttpConnectionLost;
                if (!transfer->error && transfer->keeping) {
                    UrlCache::shared().store(transfer->request.url, transfer->request.headers,
                                             {transfer->head.status(), transfer->head.fields(), std::move(transfer->kept), transfer->finalUrl},
                                             transfer->receivedAt);
                }
                transfer->keeping = false;
                transfer->notifyLocked();
            }
            curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::function<void()>> commands_;
    std::unordered_map<CURL*, std::shared_ptr<HttpStream::Transfer>> active_;
    bool stopping_ = false;
};

size_t onHeaderLine(char* text, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<HttpStream::Transfer*>(user);
    const size_t length = size * count;
    std::lock_guard hold(transfer->lock);
    const bool completed = transfer->head.takeLine(text, length);
    if (!transfer->head.complete())
        transfer->challengeHeld = false;
    if (completed) {
        char* url = nullptr;
        curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &url);
        transfer->finalUrl = url ? url : transfer->request.url;
        if (transfer->head.status() == 401 && !transfer->request.user.empty() && !transfer->challengeSeen) {
            transfer->challengeSeen = transfer->challengeHeld = true;
            return length;
        }
        transfer->headHeardLocked();
        transfer->notifyLocked();
    }
    return length;
}

size_t onBodyRead(char* buffer, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<HttpStream::Transfer*>(user);
    const int64_t given = transfer.request.bodySource(reinterpret_cast<uint8_t*>(buffer), size * count);
    return given < 0 ? size_t(CURL_READFUNC_ABORT) : size_t(given);
}

size_t onBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<HttpStream::Transfer*>(user);
    const size_t length = size * count;
    std::lock_guard hold(transfer->lock);
    if (transfer->closed)
        return 0;
    transfer->challengeHeld = false;
    if (transfer->body.size() >= kHeldBodyBytes) {
        transfer->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer->stale)
        return length;
    transfer->body.append(bytes, length);
    if (transfer->keeping && transfer->kept.size() + length > UrlCache::kLargestEntry) {
        transfer->keeping = false;
        transfer->kept = std::string();
    } else if (transfer->keeping) {
        transfer->kept.append(bytes, length);
    }
    transfer->notifyLocked();
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<HttpStream::Transfer*>(user);
    std::lock_guard hold(transfer->lock);
    transfer->written = uint64_t(uploaded);
    return 0;
}

// Only http and https, with a host: anything else is refused before it reaches the network.
int32_t checkUrl(const std::string& url)
{
    CURLU* parsed = curl_url();
    int32_t error = 0;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NO_AUTHORITY) != CURLUE_OK
        || curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        error = kHttpBadUrl;
    else if (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0)
        error = kHttpUnsupportedUrl;
    else if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK || !*host)
        error = kHttpBadUrl;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return error;
}

} // namespace

void HttpStream::Transfer::answerLocked(const UrlCache::Response& response)
{
    head = HttpResponseHead();
    const std::string statusLine = "HTTP/1.1 " + std::to_string(response.status) + " \r\n";
    head.takeLine(statusLine.data(), statusLine.size());
    for (const auto& [name, value] : response.fields) {
        const std::string line = name + ": " + value + "\r\n";
        head.takeLine(line.data(), line.size());
    }
    head.takeLine("\r\n", 2);
    finalUrl = response.finalUrl;
    body = response.body;
}

void HttpStream::Transfer::headHeardLocked()
{
    receivedAt = host::Clock::current().monotonicNanoseconds();
    const int32_t status = head.status();
    if (stale && status == 304) {
        answerLocked(UrlCache::shared().revalidated(request.url, head.fields(), receivedAt).value_or(*stale));
        return;
    }
    stale.reset();
    kept.clear();
    keeping = request.storeInCache && caches() && UrlCache::storable(status, request.headers, head.fields());
    // What a request that may change the resource answers makes the kept answer void.
    if (!equalsNoCase(request.method, "GET") && !equalsNoCase(request.method, "HEAD") && status >= 200 && status < 400)
        UrlCache::shared().remove(request.url);
}

void HttpStream::Transfer::notifyLocked()
{
    if (!client || notifyPending || closed)
        return;
    notifyPending = true;
    std::weak_ptr<Transfer> weak = weak_from_this();
    loop->perform(
        [weak] {
            if (std::shared_ptr<Transfer> transfer = weak.lock())
                transfer->deliver();
        },
        modes);
}

void HttpStream::Transfer::deliver()
{
    {
        std::lock_guard hold(lock);
        notifyPending = false;
    }
    // Whatever is ready goes in this one turn, in order: the head, the bytes, the end. Bytes the
    // client leaves unread wait for the next turn, and with them the end.
    bool bytesTold = false;
    for (;;) {
        std::shared_ptr<Client> told;
        Event event;
        {
            std::lock_guard hold(lock);
            if (closed || !client)
                return;
            told = client;
            if (headReady() && !openTold) {
                openTold = true;
                event = openCompletedEvent;
            } else if (!body.empty()) {
                if (bytesTold) {
                    notifyLocked();
                    return;
                }
                bytesTold = true;
                event = bytesAvailableEvent;
            } else if (done && !endTold) {
                endTold = true;
                event = error ? errorEvent : endEvent;
            } else {
                return;
            }
        }
        (*told)(event);
    }
}

HttpStream::HttpStream(HttpMessage request) : transfer_(std::make_shared<Transfer>())
{
    transfer_->request = std::move(request);
}

HttpStream::~HttpStream()
{
    close();
}

void HttpStream::setClient(Client client, ns::RunLoop& loop, std::vector<std::string> modes)
{
    std::lock_guard hold(transfer_->lock);
    transfer_->client = std::make_shared<Client>(std::move(client));
    transfer_->loop = &loop;
    transfer_->modes = std::move(modes);
}

bool HttpStream::open()
{
    Transfer& transfer = *transfer_;
    if (transfer.started)
        return false;
    transfer.started = true;
    HttpMessage& request = transfer.request;
    if (int32_t refused = checkUrl(request.url)) {
        std::lock_guard hold(transfer.lock);
        transfer.done = true;
        transfer.error = refused;
        return false;
    }
    if (request.useCache && transfer.caches()) {
        if (std::optional<UrlCache::Match> match = UrlCache::shared().find(request.url, request.headers)) {
            if (match->fresh) {
                std::lock_guard hold(transfer.lock);
                transfer.answerLocked(match->response);
                transfer.done = true;
                transfer.notifyLocked();
                return true;
            }
            request.headers.insert(request.headers.end(), match->validators.begin(), match->validators.end());
            transfer.stale = std::move(match->response);
        }
    }
    Engine& engine = Engine::shared();
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, request.pinnedPublicKey.empty() ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.pinnedPublicKey.empty())
        curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, request.pinnedPublicKey.c_str());
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (const host::Host* running = host::Host::current(); running && !running->config().caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, running->config().caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    // The proxy comes from the http_proxy setting for plain HTTP only; curl never reads the
    // environment itself.
    const char* proxy = std::getenv("http_proxy");
    const bool plain = request.url.compare(0, 5, "http:") == 0 || request.url.compare(0, 5, "HTTP:") == 0;
    curl_easy_setopt(easy, CURLOPT_PROXY, plain && proxy ? proxy : "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (request.timeoutSeconds > 0) {
        const long seconds = std::max(1L, long(std::ceil(request.timeoutSeconds)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (request.manageCookies) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(easy, CURLOPT_SHARE, engine.cookies());
    }
    if (!request.user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    if (equalsNoCase(request.method, "GET")) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (equalsNoCase(request.method, "HEAD")) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (!equalsNoCase(request.method, "POST"))
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.bodySource) {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, onBodyRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        } else if (!request.body.empty() || equalsNoCase(request.method, "POST")) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        }
    }
    // The body goes at once: no interim answer is awaited.
    transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    for (const auto& [name, value] : request.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    engine.add(transfer_);
    return true;
}

void HttpStream::close()
{
    {
        std::lock_guard hold(transfer_->lock);
        if (transfer_->closed)
            return;
        transfer_->closed = true;
        transfer_->client.reset();
        if (!transfer_->easy || transfer_->done)
            return;
        transfer_->paused = false;
    }
    Engine::shared().remove(transfer_);
}

HttpStream::Status HttpStream::status() const
{
    std::lock_guard hold(transfer_->lock);
    const Transfer& transfer = *transfer_;
    if (transfer.closed)
        return Status::closed;
    // Bytes that arrived before a failure are still read first.
    if (transfer.error && transfer.body.empty())
        return Status::error;
    if (!transfer.started)
        return Status::notOpen;
    if (transfer.done && transfer.body.empty())
        return Status::atEnd;
    return transfer.headReady() ? Status::open : Status::opening;
}

bool HttpStream::hasBytesAvailable() const
{
    std::lock_guard hold(transfer_->lock);
    return !transfer_->body.empty() && !transfer_->closed;
}

int64_t HttpStream::read(uint8_t* buffer, size_t capacity)
{
    bool resume = false;
    size_t count;
    {
        std::lock_guard hold(transfer_->lock);
        Transfer& transfer = *transfer_;
        if (transfer.closed || (transfer.error && transfer.body.empty()))
            return -1;
        count = std::min(capacity, transfer.body.size());
        std::memcpy(buffer, transfer.body.data(), count);
        transfer.body.erase(0, count);
        if (transfer.paused && transfer.body.size() < kHeldBodyBytes) {
            transfer.paused = false;
            resume = true;
        }
    }
    if (resume)
        Engine::shared().resume(transfer_);
    return int64_t(count);
}

bool HttpStream::responseHeaderComplete() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->headReady();
}

int32_t HttpStream::responseStatus() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->headReady() ? transfer_->head.status() : 0;
}

HttpFields HttpStream::responseFields() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->headReady() ? transfer_->head.fields() : HttpFields();
}

std::string HttpStream::finalUrl() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->finalUrl.empty() ? transfer_->request.url : transfer_->finalUrl;
}

int64_t HttpStream::expectedLength() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->head.expectedLength();
}

int32_t HttpStream::errorCode() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->error;
}

uint64_t HttpStream::bytesWritten() const
{
    std::lock_guard hold(transfer_->lock);
    return transfer_->written;
}

} // namespace platform::cfnet
