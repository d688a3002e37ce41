#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::cfnet {

// NSURLConnection as a web view's controller uses it once a load failed on a server's
// certificate: it meets the server's TLS handshake without trusting it and asks its delegate
// whether it answers server-trust challenges; the challenge carries the verdict on the chain and
// the key presented. Answered with a credential, the probe fetches the URL with that key pinned and
// reports the response; cancelled, it fails. It gives up a handshake after 15 s, so it always ends.
// Delegate calls come on the main run loop, none after cancel.
class ServerTrustProbe
{
public:
    static constexpr const char* kServerTrustMethod = "NSURLAuthenticationMethodServerTrust";
    // SecTrustResultType values.
    static constexpr int32_t kTrustProceed = 1;
    static constexpr int32_t kTrustUnspecified = 4;
    static constexpr int32_t kTrustRecoverableFailure = 5;
    // NSURLErrorUserCancelledAuthentication.
    static constexpr int32_t kUserCancelledAuthentication = -1012;

    struct Challenge
    {
        std::string host;
        int32_t previousFailureCount = 0;
        int32_t trustResult = kTrustRecoverableFailure;
        // As HttpMessage::pinnedPublicKey takes it.
        std::string publicKeyPin;
    };

    class Delegate
    {
    public:
        virtual bool canAuthenticateAgainstProtectionSpace(ServerTrustProbe& probe, const std::string& host, const std::string& method) = 0;
        virtual void didReceiveAuthenticationChallenge(ServerTrustProbe& probe, const Challenge& challenge) = 0;
        virtual void didReceiveResponse(ServerTrustProbe& probe) = 0;
        virtual void didFailWithError(ServerTrustProbe& probe, int32_t code) = 0;

    protected:
        ~Delegate() = default;
    };

    // Starts at once; only https URLs are probed (others fail).
    ServerTrustProbe(std::string url, Delegate& delegate);
    // Cancels.
    ~ServerTrustProbe();
    ServerTrustProbe(const ServerTrustProbe&) = delete;
    ServerTrustProbe& operator=(const ServerTrustProbe&) = delete;

    void cancel();
    // The challenge's answers: trust the key presented and go on, or give up, which fails the probe.
    void useCredentialForTrust();
    void cancelAuthenticationChallenge();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The host (an IPv6 address without its brackets) and port of an https URL; false for any other URL.
bool splitHttpsUrl(const std::string& url, std::string& host, uint16_t& port);

} // namespace platform::cfnet
