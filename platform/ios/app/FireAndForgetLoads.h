#pragma once

#include "api/natives/net/URLTransport.h"

#include <cstddef>
#include <list>
#include <memory>

namespace platform {

// sendToURL's loads: each is sent over the player's data transport and runs to its end; nobody
// hears its answer.
class FireAndForgetLoads
{
public:
    explicit FireAndForgetLoads(api::URLTransport& transport);
    // Loads still running stop.
    ~FireAndForgetLoads();
    FireAndForgetLoads(const FireAndForgetLoads&) = delete;
    FireAndForgetLoads& operator=(const FireAndForgetLoads&) = delete;

    void send(const api::URLTransportRequest& request);
    // Drops the loads that ended (not at their end: the transport may still be inside that call).
    void service();
    size_t running() const { return loads_.size(); }

private:
    class Load;

    api::URLTransport& transport_;
    std::list<std::unique_ptr<Load>> loads_;
};

} // namespace platform
