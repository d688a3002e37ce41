#include "platform/host/cfnet/ServerTrustProbe.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/cfnet/SocketStreamPair.h"
#include "platform/host/core/SystemClock.h"
#include "platform/host/foundation/RunLoop.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace platform::cfnet {

namespace {

// A server that never finishes its handshake is given up after 15 s of real time; a cancel is seen
// within a poll.
constexpr uint64_t kHandshakeNanoseconds = 15'000'000'000;
constexpr int kPollMs = 50;

} // namespace

bool splitHttpsUrl(const std::string& url, std::string& host, uint16_t& port)
{
    CURLU* parts = curl_url();
    char* scheme = nullptr;
    char* name = nullptr;
    char* number = nullptr;
    const bool parsed = parts && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
                        && curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
                        && curl_url_get(parts, CURLUPART_HOST, &name, 0) == CURLUE_OK
                        && curl_url_get(parts, CURLUPART_PORT, &number, CURLU_DEFAULT_PORT) == CURLUE_OK;
    const bool https = parsed && std::string(scheme) == "https";
    if (https) {
        host = name;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        port = uint16_t(std::atoi(number));
    }
    curl_free(scheme);
    curl_free(name);
    curl_free(number);
    curl_url_cleanup(parts);
    return https && !host.empty() && port != 0;
}

struct ServerTrustProbe::State
{
    // Read and written on the main thread only.
    ServerTrustProbe* owner = nullptr;
    Delegate* delegate = nullptr;
    std::string url;
    std::string host;
    uint16_t port = 0;
    Challenge challenge;
    std::unique_ptr<HttpStream> fetch;

    std::atomic<bool> cancelled {false};
    std::thread handshake;

    // Runs on the main loop unless the probe was cancelled by then.
    static void later(const std::shared_ptr<State>& state, std::function<void(State&)> step)
    {
        std::weak_ptr<State> weak = state;
        ns::RunLoop::main().perform([weak, step = std::move(step)] {
            if (std::shared_ptr<State> alive = weak.lock(); alive && alive->owner)
                step(*alive);
        });
    }

    void meetServer(const std::shared_ptr<State>& self)
    {
        SocketStreamPair pair(host, port);
        pair.setUnverifiedProbe();
        SocketStreamPair::Status status = pair.open() ? pair.status() : SocketStreamPair::Status::error;
        const uint64_t giveUp = host::SystemClock::realMonotonicNanoseconds() + kHandshakeNanoseconds;
        while (status == SocketStreamPair::Status::opening && !cancelled && host::SystemClock::realMonotonicNanoseconds() < giveUp) {
            // The handshake mostly waits to read; the pair checks a pending connect itself.
            pollfd entry {pair.descriptor(), POLLIN, 0};
            ::poll(&entry, 1, kPollMs);
            status = pair.status();
        }
        if (cancelled)
            return;
        int32_t failure = 0;
        if (status == SocketStreamPair::Status::opening)
            failure = kHttpTimedOut;
        else if (status != SocketStreamPair::Status::open)
            failure = pair.tlsFailure() == SocketStreamPair::TlsFailure::none ? kHttpCannotConnect : kHttpSecureConnectionFailed;
        const long verdict = pair.peerVerifyResult();
        const std::string pin = pair.peerPublicKeyPin();
        later(self, [failure, verdict, pin](State& state) { state.challengeOrFail(failure, verdict, pin); });
    }

    void challengeOrFail(int32_t failure, long verdict, const std::string& pin)
    {
        if (failure != 0) {
            delegate->didFailWithError(*owner, failure);
            return;
        }
        challenge.host = host;
        challenge.trustResult = verdict == X509_V_OK ? kTrustUnspecified : kTrustRecoverableFailure;
        challenge.publicKeyPin = pin;
        if (delegate->canAuthenticateAgainstProtectionSpace(*owner, host, kServerTrustMethod)) {
            delegate->didReceiveAuthenticationChallenge(*owner, challenge);
            return;
        }
        // Unanswered, the chain decides.
        if (verdict == X509_V_OK)
            fetchUrl(std::string());
        else
            delegate->didFailWithError(*owner, trustErrorCode(verdict));
    }

    void fetchUrl(const std::string& pin)
    {
        HttpMessage request;
        request.url = url;
        request.manageCookies = false;
        request.pinnedPublicKey = pin;
        fetch = std::make_unique<HttpStream>(std::move(request));
        HttpStream* stream = fetch.get();
        stream->setClient(
            [this, stream](HttpStream::Event event) {
                if (!owner || fetch.get() != stream)
                    return;
                if (event == HttpStream::openCompletedEvent || event == HttpStream::errorEvent || event == HttpStream::endEvent) {
                    const int32_t code = event == HttpStream::errorEvent ? stream->errorCode() : 0;
                    stream->close();
                    if (code != 0)
                        delegate->didFailWithError(*owner, code);
                    else
                        delegate->didReceiveResponse(*owner);
                }
            },
            ns::RunLoop::main(), {ns::RunLoop::kCommonModes});
        if (!stream->open())
            delegate->didFailWithError(*owner, stream->errorCode());
    }
};

ServerTrustProbe::ServerTrustProbe(std::string url, Delegate& delegate) : state_(std::make_shared<State>())
{
    State& state = *state_;
    state.owner = this;
    state.delegate = &delegate;
    state.url = std::move(url);
    if (!splitHttpsUrl(state.url, state.host, state.port)) {
        State::later(state_, [](State& failed) { failed.delegate->didFailWithError(*failed.owner, kHttpUnsupportedUrl); });
        return;
    }
    state.handshake = std::thread([self = state_] { self->meetServer(self); });
}

ServerTrustProbe::~ServerTrustProbe()
{
    cancel();
}

void ServerTrustProbe::cancel()
{
    State& state = *state_;
    state.owner = nullptr;
    state.cancelled = true;
    if (state.fetch) {
        state.fetch->close();
        state.fetch.reset();
    }
    if (state.handshake.joinable())
        state.handshake.join();
}

void ServerTrustProbe::useCredentialForTrust()
{
    if (state_->owner && !state_->fetch)
        state_->fetchUrl(state_->challenge.publicKeyPin);
}

void ServerTrustProbe::cancelAuthenticationChallenge()
{
    if (state_->owner && !state_->fetch)
        State::later(state_, [](State& state) { state.delegate->didFailWithError(*state.owner, kUserCancelledAuthentication); });
}

} // namespace platform::cfnet
