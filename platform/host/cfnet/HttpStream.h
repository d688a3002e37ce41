#pragma once

#include "platform/host/cfnet/HttpResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ns {
class RunLoop;
}

namespace platform::cfnet {

// The URL-loading error codes a transfer ends with.
enum HttpError : int32_t {
    kHttpCancelled = -999,
    kHttpBadUrl = -1000,
    kHttpTimedOut = -1001,
    kHttpUnsupportedUrl = -1002,
    kHttpCannotFindHost = -1003,
    kHttpCannotConnect = -1004,
    kHttpConnectionLost = -1005,
    kHttpSecureConnectionFailed = -1200,
    kHttpCertificateBadDate = -1201,
    kHttpCertificateUntrusted = -1202,
    kHttpCertificateUnknownRoot = -1203,
    kHttpCertificateNotYetValid = -1204,
};

// The trust code of an OpenSSL verification result (X509_V_*); 0 for a verified chain.
int32_t trustErrorCode(long verifyResult);

// An HTTP request message: what is sent, exactly.
struct HttpMessage
{
    std::string method = "GET";
    std::string url;
    HttpFields headers;
    std::vector<uint8_t> body;
    // A body too large to hold: read piece by piece on the network thread, bodyLength bytes in
    // all. Answers the bytes given, 0 at the end, -1 to fail the transfer.
    std::function<int64_t(uint8_t* buffer, size_t capacity)> bodySource;
    uint64_t bodyLength = 0;
    // Seconds without progress before the transfer fails; 0 waits for ever.
    double timeoutSeconds = 0;
    // Cookies of the process's one store go out and come back in.
    bool manageCookies = true;
    // A GET is answered from the process's response cache while the kept answer is fresh, and
    // asks the server to confirm it once stale.
    bool useCache = false;
    // A GET's answer that HTTP lets a cache keep is kept for later requests.
    bool storeInCache = false;
    std::string user;
    std::string password;
    // A TLS peer the user chose to trust: accepted by this public key alone (a pin as
    // SocketStreamPair::peerPublicKeyPin gives it) instead of by its chain; its certificate must
    // still name the host.
    std::string pinnedPublicKey;
};

// The read stream of one HTTP request. Transfers run on the process's one network thread; the
// stream never follows redirects (a 3xx is the response), verifies every TLS peer against the
// system store and the host's CA file, and holds at most a few chunks of body before the
// transfer waits for the reader. Only http and https URLs are fetched.
class HttpStream
{
public:
    enum Event : uint32_t { openCompletedEvent = 1, bytesAvailableEvent = 2, errorEvent = 8, endEvent = 16 };
    enum class Status { notOpen, opening, open, atEnd, closed, error };
    using Client = std::function<void(Event)>;

    static constexpr size_t kChunkBytes = 64 * 1024;

    explicit HttpStream(HttpMessage request);
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Before open: events reach the client on that loop in those modes, all that are ready in one
    // run-loop turn.
    void setClient(Client client, ns::RunLoop& loop, std::vector<std::string> modes);
    // False when the URL cannot be fetched (errorCode says why); nothing is sent then.
    bool open();
    void close();

    Status status() const;
    bool hasBytesAvailable() const;
    // The bytes waiting, at most capacity; 0 when none wait (status() tells the end), -1 after an error.
    int64_t read(uint8_t* buffer, size_t capacity);

    bool responseHeaderComplete() const;
    int32_t responseStatus() const;
    HttpFields responseFields() const;
    // The URL the response came from.
    std::string finalUrl() const;
    // The announced body length, -1 when none was announced.
    int64_t expectedLength() const;
    int32_t errorCode() const;
    uint64_t bytesWritten() const;

    struct Transfer;

private:
    std::shared_ptr<Transfer> transfer_;
};

} // namespace platform::cfnet
