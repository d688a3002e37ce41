#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace platform::host::testing {

// A python3 http.server on 127.0.0.1 for one test suite, answering by path:
//   /echo                        200, text/plain: the method, the request's header lines, a
//                                blank line and the body
//   /target                      200, text/plain: the request target as the server read it
//   /status?code=N&body=T        status N with body T
//   /continue?then=N&body=T      an interim 100, then status N with body T
//   /redirect?code=N&to=P        status N with Location P
//   /challenge                   401 with a Basic challenge; with an Authorization header, 200
//                                and "Authorization: " with its value
//   /drop?total=N&send=K         announces N bytes, sends K of 'x', then drops the connection
//   /hex?data=H&type=T           the bytes of hex H, with content type T
//   /size?n=N                    N bytes, byte i being i % 251
//   /silent?seconds=S            a header, then nothing for S seconds
//   /files/NAME                  the file NAME of the served folder, typed by its extension
//   /held/NAME?bytes=K           the file NAME, announced whole: its first K bytes, the rest once the
//                                served folder holds NAME.go, which goes when they are sent
//   /crossdomain.xml             the served folder's crossdomain.xml, typed by crossdomain.xml.type
//                                (else text/x-cross-domain-policy), with the header
//                                X-Permitted-Cross-Domain-Policies from crossdomain.xml.meta if present
//   /cookie?set=V                sets cookie "c=V"
//   /cached?name=N&control=C&etag=E&vary=V&expires=X&modified=M
//                                200 "N#K", K counting the requests for N so far, with the given
//                                Cache-Control, ETag, Vary, Expires and Last-Modified and
//                                "X-Asked: K"; a request whose If-None-Match is E gets a 304 with
//                                the same fields instead
//   /keep?name=N                 200, empty; the request as /echo answers it becomes the served folder's file N
class LoopbackHttpServer
{
public:
    explicit LoopbackHttpServer(std::string servedFolder = std::string());
    // An https server presenting the certificate chain with its key (PEM files).
    LoopbackHttpServer(std::string certificateFile, std::string keyFile);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool running() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" (https for a secure server) followed by path.
    std::string url(const std::string& path) const;

private:
    void spawn(std::string servedFolder, std::string certificateFile, std::string keyFile);

    bool secure_ = false;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// A self-signed certificate for 127.0.0.1 with its key, made by openssl in a fresh folder that
// goes with it; made is false when openssl failed.
struct SelfSignedCertificate
{
    SelfSignedCertificate();
    ~SelfSignedCertificate();
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

    std::string folder;
    std::string certificate;
    std::string key;
    bool made = false;
};

// Runs the main run loop until done() holds or realSeconds of real time pass; network answers
// arrive in real time whatever the host clock. Answers done().
bool runMainLoopUntil(const std::function<bool()>& done, double realSeconds = 10);

} // namespace platform::host::testing
