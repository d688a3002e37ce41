#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host::testing {

// nginx with its RTMP module on a free 127.0.0.1 port for one test, in a folder of its own: the
// given applications ("application live { live on; }"), an access log that names each session's
// app, tcUrl and swfUrl. Stopped, and its folder removed, on destruction.
class LoopbackNginx
{
public:
    struct Options
    {
        std::string applications = "application live { live on; }";
        // 0: a free one.
        uint16_t port = 0;
        // With both: a TLS front on a free port of its own that relays to the RTMP port.
        std::string tlsCertificate;
        std::string tlsKey;
    };

    LoopbackNginx() : LoopbackNginx(Options()) {}
    explicit LoopbackNginx(const Options& options);
    ~LoopbackNginx();
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;

    bool running() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    uint16_t tlsPort() const { return tlsPort_; }
    // One line a finished session: "app=... tcUrl=... swfUrl=...".
    std::string accessLog() const;
    // Ends the server now: its open connections close.
    void stop();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    uint16_t tlsPort_ = 0;
    std::string folder_;
};

// A free TCP port on 127.0.0.1 at the time of asking.
uint16_t freeLoopbackPort();
// Something listens on the TCP port of 127.0.0.1.
bool acceptsOnLoopback(uint16_t port);
// Starts the program found on PATH with the words as its argument vector, its output going
// nowhere (a test that dies leaves no pipe of its runner held open); -1 when it cannot start.
pid_t spawnQuietly(std::vector<std::string> words);

} // namespace platform::host::testing
