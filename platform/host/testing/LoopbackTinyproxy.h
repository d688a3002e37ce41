#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform::host::testing {

// tinyproxy on a free 127.0.0.1 port for one test, in a folder of its own: an HTTP proxy that
// tunnels CONNECT requests to any port, asking for a login when one is given. Stopped, and its
// folder removed, on destruction.
class LoopbackTinyproxy
{
public:
    // With a user, requests without its login are answered with 407.
    explicit LoopbackTinyproxy(const std::string& user = {}, const std::string& password = {});
    ~LoopbackTinyproxy();
    LoopbackTinyproxy(const LoopbackTinyproxy&) = delete;
    LoopbackTinyproxy& operator=(const LoopbackTinyproxy&) = delete;

    bool running() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // The proxy's log, naming each request it served.
    std::string log() const;

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string folder_;
};

} // namespace platform::host::testing
