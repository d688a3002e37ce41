#pragma once

#include <cstdint>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

// Takes the messages and user control events of a connection's streams (ids other than 0), on
// the transport's receive thread.
class StreamRouter {
public:
    virtual ~StreamRouter() = default;
    // The router owns the message from here.
    virtual void routeStreamMessage(media::StreamMessage* message) = 0;
    virtual void routeStreamEvent(uint16_t event, uint32_t streamId) = 0;
};

} // namespace net::rtmp
