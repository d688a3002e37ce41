#include "platform/ios/base/CocoaURLStreamProvider.h"

#include "net/security/UrlResolution.h"
#include "net/text/TextConversions.h"
#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/foundation/RunLoop.h"
#include "player/CStringFunctions.h"
#include "player/core/URLPolicy.h"
#include "player/core/UrlVariables.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Request header lines: a name, a colon, the value (one blank after the colon skipped).
void addHeaderLines(const std::string& text, cfnet::HttpFields& headers, std::string& referer)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : text.find_first_not_of("\r\n", end);
        if (start == std::string::npos)
            start = text.size();
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        if (player::equalsNoCase(name.c_str(), "Referer"))
            referer = value;
        else
            headers.emplace_back(std::move(name), std::move(value));
    }
}

// A Location value made whole against the URL it answered.
std::string resolveRelative(const std::string& base, const std::string& location)
{
    const size_t schemeEnd = location.find(':');
    if (schemeEnd != std::string::npos && location.find_first_of("/?#") > schemeEnd)
        return location;
    const size_t authority = base.find("//");
    if (location.rfind("//", 0) == 0)
        return base.substr(0, base.find(':') + 1) + location;
    const size_t root = authority == std::string::npos ? std::string::npos : base.find_first_of("/?#", authority + 2);
    const std::string origin = base.substr(0, root);
    if (location.rfind("/", 0) == 0)
        return origin + location;
    const std::string path = root == std::string::npos ? "/" : base.substr(root, base.find_first_of("?#", root) - root);
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// An old movie (before version 6) names local files in the system's 8-bit code page: its URL's
// path is read from that code page and escaped again, so the file system sees UTF-8.
std::string pathReadAsUtf8(const std::string& url)
{
    const size_t end = url.find_first_of("?#");
    const std::string decoded = player::percentDecoded(url.substr(0, end));
    const std::string converted = net::convertToUtf8(decoded, net::systemCodePage, 0);
    if (converted.empty() || converted == decoded)
        return url;
    // Escaped again but for the characters of a path: a decoded '?', '#' or '%' stays text.
    const std::string escaped = player::percentEncoded(converted, "/:.-_~!$&'()*+,;=@");
    return end == std::string::npos ? escaped : escaped + url.substr(end);
}

bool isFollowedRedirect(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The threads that read large files, each kept for the next file once its own is read: a thread
// started for every file cost a twenty-fifth of a 20 MB load. A file never waits for another's
// thread: with none idle, one more starts.
class ReaderThreads
{
public:
    static ReaderThreads& shared()
    {
        // Never destroyed: its idle threads wait on it until the process ends.
        static ReaderThreads* threads = new ReaderThreads;
        return *threads;
    }

    void run(std::function<void()> job)
    {
        std::lock_guard hold(lock_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_)
            std::thread([this] { serve(); }).detach();
        else
            wake_.notify_one();
    }

private:
    void serve()
    {
        std::unique_lock hold(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(hold, [&] { return !jobs_.empty(); });
            --idle_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            hold.unlock();
            job();
            job = nullptr;
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t idle_ = 0;
};

} // namespace

CocoaURLStreamProvider::CocoaURLStreamProvider(Callback* client, int32_t defaultApiVersion) : URLStreamProvider(client, defaultApiVersion) {}

CocoaURLStreamProvider::~CocoaURLStreamProvider()
{
    close();
    stopReader();
}

bool CocoaURLStreamProvider::isFileUrl(const std::string& url)
{
    const char* text = url.c_str();
    return player::skipPrefixNoCase(text, "file:") || player::skipPrefixNoCase(text, "app:")
           || player::skipPrefixNoCase(text, "app-storage:");
}

std::optional<std::string> CocoaURLStreamProvider::filePathOf(const std::string& fileUrl)
{
    const char* rest = player::skipPrefixNoCase(fileUrl.c_str(), "file://localhost");
    if (!rest)
        rest = player::skipPrefixNoCase(fileUrl.c_str(), "file://");
    if (!rest || *rest != '/')
        return std::nullopt;
    const std::string path = player::percentDecoded(std::string(rest, std::strcspn(rest, "?#")));
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    // Strictly: no ".." at all, so that no spelling of a path leaves the folder it names.
    for (size_t segment = 0; segment != std::string::npos;) {
        const size_t end = path.find('/', segment + 1);
        if (path.compare(segment, end == std::string::npos ? std::string::npos : end - segment, "/..") == 0)
            return std::nullopt;
        segment = end;
    }
    return path;
}

void CocoaURLStreamProvider::start()
{
    if (closed())
        return;
    if (isFileUrl(url)) {
        startFileLoad();
        return;
    }
    // The client's answer does not stop the request: a client that refuses closes the provider,
    // or deletes it.
    const std::shared_ptr<bool> alive = aliveToken_;
    if (client)
        client->onOpen();
    if (!*alive || closed())
        return;
    send();
    // A synchronous load ends inside this call: the thread's loop turns in a mode of the load's
    // own, so nothing else on it runs meanwhile.
    while (synchronous && *alive && !closed())
        ns::RunLoop::current().runMode(kSynchronousMode, 0.1);
}

ns::RunLoop::Modes CocoaURLStreamProvider::modes() const
{
    return synchronous ? ns::RunLoop::Modes {kSynchronousMode} : ns::RunLoop::Modes {ns::RunLoop::kCommonModes};
}

void CocoaURLStreamProvider::startFileLoad()
{
    const std::shared_ptr<bool> alive = aliveToken_;
    if (!setFinalUrl(url)) {
        if (*alive && !closed())
            finish(false);
        return;
    }
    if (!*alive || closed())
        return;
    // Version 0 is no movie's: the player's own loads name their files in UTF-8.
    const std::string named = requesterVersion > 0 && requesterVersion < 6 ? pathReadAsUtf8(url) : url;
    std::optional<std::string> fileUrl = player::skipPrefixNoCase(named.c_str(), "file:") ? std::optional<std::string>(named)
                                         : appUrlToFileUrl                                ? appUrlToFileUrl(named)
                                                                                          : std::nullopt;
    std::optional<std::string> path = fileUrl ? filePathOf(*fileUrl) : std::nullopt;
    // Only regular files: a device or a pipe would never end.
    const int descriptor = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat info {};
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(descriptor);
        return failFileLoad(kFileReadError);
    }
    if (descriptor < 0)
        return failFileLoad(kFileReadError);
    file_.reset(::fdopen(descriptor, "rb"));
    if (!file_) {
        ::close(descriptor);
        return failFileLoad(kFileReadError);
    }
    if (client && !client->onOpen()) {
        if (*alive)
            file_.reset();
        return;
    }
    if (!*alive || closed())
        return;
    if (client && info.st_size > 0)
        client->setBytesTotal(int64_t(info.st_size));
    if (!*alive || closed())
        return;
    if (synchronous) {
        while (*alive && !closed() && file_)
            readFileChunk();
        return;
    }
    if (uint64_t(info.st_size) > kFileChunkBytes)
        return startReader();
    ns::RunLoop::current().perform([this, alive] {
        if (*alive)
            readFileChunk();
    });
}

// The reader thread and the run loop meet in a ring of kMostQueuedChunks chunks, read straight
// into the slot the client is handed and reused for the whole file. Neither side takes a lock or
// wakes the other unless that side waits: the reader posts to the run loop only when no delivery
// is already posted, and the run loop wakes the reader only when it sleeps on a full ring.
struct CocoaURLStreamProvider::Reader
{
    struct Slot
    {
        std::unique_ptr<uint8_t[]> bytes {new uint8_t[kFileChunkBytes]};
        size_t count = 0;
        bool failed = false;
    };
    Slot slots[kMostQueuedChunks];
    // Chunks read, and chunks the client has had (each counts on until its onData returns).
    std::atomic<uint32_t> read {0};
    std::atomic<uint32_t> handed {0};
    // A delivery is posted to the run loop, or running.
    std::atomic<bool> posted {false};
    std::atomic<bool> stop {false};
    // The reader no longer touches the provider.
    std::atomic<bool> ended {false};
};

// Each chunk reaches the client from the starting thread's run loop, one a turn, the last, empty
// read and the end included.
void CocoaURLStreamProvider::startReader()
{
    auto state = std::make_shared<Reader>();
    reader_ = state;
    ns::RunLoop& loop = ns::RunLoop::current();
    std::shared_ptr<std::FILE> file(file_.release(), &std::fclose);
    ReaderThreads::shared().run([this, state, file, &loop] {
        for (uint32_t next = 0; !state->stop;) {
            const uint32_t handed = state->handed.load();
            if (next - handed == kMostQueuedChunks) {
                state->handed.wait(handed);
                continue;
            }
            Reader::Slot& slot = state->slots[next % kMostQueuedChunks];
            slot.count = std::fread(slot.bytes.get(), 1, kFileChunkBytes, file.get());
            slot.failed = slot.count == 0 && std::ferror(file.get());
            const bool last = slot.count == 0;
            state->read.store(++next);
            if (!state->posted.exchange(true))
                postChunk(loop, state);
            if (last)
                break;
        }
        state->ended.store(true);
        state->ended.notify_one();
    });
}

void CocoaURLStreamProvider::postChunk(ns::RunLoop& loop, const std::shared_ptr<Reader>& state)
{
    loop.perform([this, state, loop = &loop, alive = aliveToken_] {
        if (!*alive || closed())
            return;
        const uint32_t handed = state->handed.load();
        // The reader posts after it counts a chunk, so its post may come when an earlier delivery
        // has already handed that chunk on.
        if (state->read.load() != handed) {
            const Reader::Slot& slot = state->slots[handed % kMostQueuedChunks];
            if (slot.failed) {
                errorCode = kFileReadError;
                finish(false);
                return;
            }
            if (client)
                client->onData(slot.bytes.get(), int32_t(slot.count));
            if (!*alive || closed())
                return;
            if (slot.count == 0) {
                finish(true);
                return;
            }
            state->handed.store(handed + 1);
            state->handed.notify_one();
        }
        // The next chunk, if read already, goes in the next turn.
        state->posted.store(false);
        if (state->read.load() != state->handed.load() && !state->posted.exchange(true))
            postChunk(*loop, state);
    });
}

size_t CocoaURLStreamProvider::queuedChunks() const
{
    return reader_ ? reader_->read.load() - reader_->handed.load() : 0;
}

void CocoaURLStreamProvider::stopReader()
{
    if (!reader_)
        return;
    reader_->stop = true;
    // A reader asleep on a full ring wakes on any change of the count it waits on.
    reader_->handed.fetch_add(1);
    reader_->handed.notify_one();
    reader_->ended.wait(false);
    reader_.reset();
}

void CocoaURLStreamProvider::failFileLoad(int32_t code)
{
    errorCode = code;
    file_.reset();
    // Told from the run loop, as every other result.
    ns::RunLoop::current().perform([this, alive = aliveToken_] {
        if (*alive && !closed())
            finish(false);
    });
}

void CocoaURLStreamProvider::readFileChunk()
{
    if (closed() || !file_)
        return;
    const std::shared_ptr<bool> alive = aliveToken_;
    // One buffer for the whole file, left uninitialised: a fresh zero-filled one per chunk cost a
    // sixth of a large file's load.
    if (!chunk_)
        chunk_.reset(new uint8_t[kFileChunkBytes]);
    uint8_t* chunk = chunk_.get();
    const size_t count = std::fread(chunk, 1, kFileChunkBytes, file_.get());
    if (count == 0 && std::ferror(file_.get())) {
        errorCode = kFileReadError;
        file_.reset();
        finish(false);
        return;
    }
    if (client)
        client->onData(chunk, int32_t(count));
    if (!*alive || closed())
        return;
    if (count == 0) {
        file_.reset();
        finish(true);
        return;
    }
    if (synchronous)
        return;
    ns::RunLoop::current().perform([this, alive] {
        if (*alive)
            readFileChunk();
    });
}

void CocoaURLStreamProvider::send()
{
    cfnet::HttpMessage request;
    request.method = method;
    request.url = net::trimAndEscapeSpaces(url);
    request.body = body;
    request.manageCookies = manageCookies;
    if (authenticate && loginAnswers(url)) {
        request.user = user;
        request.password = password;
    }
    timeoutSeconds = 0;
    if (defaultApiVersion >= 8)
        timeoutSeconds = hasIdleTimeout ? idleTimeout / 1000 : 0;
    else if (defaultApiVersion >= 6)
        timeoutSeconds = 3600;
    request.timeoutSeconds = timeoutSeconds;

    std::string scriptReferer;
    if (!headerText.empty()) {
        const size_t firstEnd = headerText.find_first_of("\r\n");
        const std::string contentType = headerText.substr(0, firstEnd);
        if ((hasBody || hasContentTypeLine) && !contentType.empty())
            request.headers.emplace_back("Content-Type", contentType);
        if (firstEnd != std::string::npos)
            addHeaderLines(headerText.substr(firstEnd), request.headers, scriptReferer);
    } else if (hasBody) {
        request.headers.emplace_back("Content-Type", loadFlags & kAmfBody ? "application/x-amf" : "application/x-www-form-urlencoded");
    }
    // A request that asks the server a condition of its own (or a range) must not be answered
    // from a cache.
    bool cacheable = useCache;
    for (const auto& [name, value] : request.headers) {
        for (const char* conditional : {"If-None-Match", "If-Modified-Since", "If-Match", "If-Range", "If-Unmodified-Since", "Range"})
            cacheable = cacheable && !player::equalsNoCase(name.c_str(), conditional);
    }
    cachePolicy = cacheable ? kUseProtocolCachePolicy : kReloadIgnoringCache;
    request.useCache = cachePolicy == kUseProtocolCachePolicy;
    request.storeInCache = cacheResponse;
    request.headers.emplace_back("User-Agent", userAgent.empty() ? kDefaultUserAgent : userAgent);
    if (!scriptReferer.empty() && scriptRefererAllowed)
        request.headers.emplace_back("Referer", scriptReferer);
    else if (!refererUrl.empty() && net::isRefererAllowed(url.c_str(), refererUrl.c_str()))
        request.headers.emplace_back("Referer", refererUrl);
    request.headers.emplace_back(kVersionHeader, kVersionValue);

    responded_ = false;
    stream_ = std::make_unique<cfnet::HttpStream>(std::move(request));
    stream_->setClient([this](cfnet::HttpStream::Event event) { onEvent(event); }, ns::RunLoop::current(), modes());
    if (!stream_->open()) {
        errorCode = stream_->errorCode() == cfnet::kHttpBadUrl ? kUnparsableUrl : kRequestNotMade;
        stream_.reset();
        // Told from the run loop, as every other result.
        ns::RunLoop::current().perform(
            [this, alive = aliveToken_] {
                if (!*alive)
                    return;
                finish(false);
            },
            modes());
    }
}

void CocoaURLStreamProvider::onEvent(uint32_t event)
{
    if (closed() || !stream_)
        return;
    switch (event) {
    case cfnet::HttpStream::openCompletedEvent:
        onResponse();
        return;
    case cfnet::HttpStream::bytesAvailableEvent: {
        uint8_t chunk[cfnet::HttpStream::kChunkBytes];
        const int64_t count = stream_->read(chunk, sizeof chunk);
        // Bodies of failed responses reach only clients that asked for them.
        if (count > 0 && responded_ && client && (isSuccessStatus() || deliverErrorBodies || requesterVersion > 9))
            client->onData(chunk, int32_t(count));
        return;
    }
    case cfnet::HttpStream::endEvent:
        finish(isSuccessStatus() || deliverErrorBodies);
        return;
    case cfnet::HttpStream::errorEvent:
        errorCode = stream_->errorCode();
        finish(false);
        return;
    default:
        return;
    }
}

void CocoaURLStreamProvider::onResponse()
{
    const int32_t newStatus = stream_->responseStatus();
    const cfnet::HttpFields fields = stream_->responseFields();
    std::string location;
    for (const auto& [name, value] : fields) {
        if (player::equalsNoCase(name.c_str(), "Location"))
            location = value;
    }
    if (followRedirects && isFollowedRedirect(newStatus) && !location.empty()) {
        const std::string target = resolveRelative(url, location);
        stream_->close();
        if (++redirects_ > kMostRedirects) {
            status = newStatus;
            finish(false);
            return;
        }
        status = newStatus;
        const bool customHeaders = net::HttpHeaders(headerText.c_str(), net::HttpHeaders::skipFirstLine).hasHeaders();
        if (!customHeaders || trustedRequester) {
            if (!adjustMethodForRedirect(newStatus)) {
                restart(false);
                return;
            }
            url = target;
            status = 0;
            send();
            return;
        }
        redirectTo(target);
        return;
    }
    const std::shared_ptr<bool> alive = aliveToken_;
    const int64_t expected = stream_->expectedLength();
    if (client && (newStatus < 400 || deliverErrorBodies || requesterVersion > 9))
        client->setBytesTotal(expected);
    if (!*alive)
        return;
    if (!fields.empty()) {
        std::string text;
        for (const auto& [name, value] : fields)
            text += name + ": " + value + "\r\n";
        setResponseHeaders(net::HttpHeaders(text.c_str(), net::HttpHeaders::lines), newStatus);
        if (!*alive)
            return;
    }
    status = newStatus;
    responded_ = true;
    const bool allowed = setFinalUrl(stream_->finalUrl());
    if (*alive && !allowed)
        finish(false);
}

void CocoaURLStreamProvider::restart(bool follow)
{
    if (closed())
        return;
    if (!follow) {
        // Not followed: the redirect answer ends the load as the final response.
        finish(false);
        return;
    }
    if (!adjustMethodForRedirect(status)) {
        finish(false);
        return;
    }
    status = 0;
    if (stream_)
        stream_->close();
    send();
}

void CocoaURLStreamProvider::cancel()
{
    *aliveToken_ = false;
    stopReader();
    file_.reset();
    if (stream_)
        stream_->close();
}

} // namespace platform
