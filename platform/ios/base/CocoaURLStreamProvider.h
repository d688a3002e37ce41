#pragma once

#include "net/url/URLStreamProvider.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace cfnet {
class HttpStream;
}
namespace ns {
class RunLoop;
}

// The URL stream provider over the platform HTTP stream for network URLs, and over the file
// system for "file:", "app:" and "app-storage:" URLs. Every result after start reaches the client
// from the run loop of the thread that started the transfer, one run-loop turn per event (a
// file's chunk each), so a client that ends the load inside a call is never called again.
class CocoaURLStreamProvider final : public net::URLStreamProvider
{
public:
    static constexpr int kMostRedirects = 20;
    static constexpr size_t kFileChunkBytes = 65536;
    // The run-loop mode a synchronous network load turns its thread's loop in.
    static constexpr const char* kSynchronousMode = "com.quorvel.cadrinel.URLStream";
    // A file larger than one chunk is read on a thread of its own, at most this many chunks ahead.
    static constexpr size_t kMostQueuedChunks = 4;

    CocoaURLStreamProvider(Callback* client, int32_t defaultApiVersion);
    ~CocoaURLStreamProvider() override;

    // The cache policy of the last request sent: the protocol's (the process's response cache
    // answers while HTTP lets it), or a reload that ignores cached data.
    static constexpr int32_t kUseProtocolCachePolicy = 0;
    static constexpr int32_t kReloadIgnoringCache = 1;
    int32_t cachePolicy = kUseProtocolCachePolicy;
    // The idle time-out of the last request sent, in seconds; 0 for none.
    double timeoutSeconds = 0;

    // The requester's identity URL, sent as the referer where the rule allows it.
    std::string refererUrl;
    // The requester's sandbox lets a script's own "Referer" line through.
    bool scriptRefererAllowed = false;
    // Redirects are followed here even with custom headers (trusted or runtime requesters).
    bool trustedRequester = false;
    // The "file://" URL of an "app:" or "app-storage:" URL, none when it names nothing there;
    // without it such loads fail.
    std::function<std::optional<std::string>(const std::string&)> appUrlToFileUrl;

    // "file:", "app:" or "app-storage:" (ASCII case ignored).
    static bool isFileUrl(const std::string& url);
    // The path of a "file://" URL ("file://localhost" too), escapes decoded, query and fragment
    // cut; none for other URLs, and for a path with a ".." segment or a NUL byte.
    static std::optional<std::string> filePathOf(const std::string& fileUrl);

    bool isAvailable() override { return true; }
    // Chunks the reader thread has read that the client has not yet heard.
    size_t queuedChunks() const;
    bool readsOnItsOwnThread() const { return reader_ != nullptr; }
    void start() override;
    void restart(bool follow) override;

protected:
    void cancel() override;

private:
    void send();
    // Where the transfer's events run: the load's own mode for a synchronous load.
    std::vector<std::string> modes() const;
    void startFileLoad();
    // One chunk to the client, the next one posted; the end after the empty read.
    void readFileChunk();
    void failFileLoad(int32_t code);
    void startReader();
    struct Reader;
    // The delivery of the reader's next chunk, in the next turn of the loop.
    void postChunk(ns::RunLoop& loop, const std::shared_ptr<Reader>& state);
    void stopReader();
    void onEvent(uint32_t event);
    void onResponse();

    std::unique_ptr<cfnet::HttpStream> stream_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_ {nullptr, &std::fclose};
    std::unique_ptr<uint8_t[]> chunk_;
    std::shared_ptr<Reader> reader_;
    // False once the provider is closed or gone: a client may end the load inside any call.
    std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
    int redirects_ = 0;
    bool responded_ = false;
};

} // namespace platform
