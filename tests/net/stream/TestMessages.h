#pragma once

#include "media/sound/StreamMessage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace net::stream::testing {

// A stream message of the type and time carrying the bytes.
inline media::StreamMessage* message(uint8_t type, uint32_t timestamp, std::vector<uint8_t> payload)
{
    media::StreamMessage* made = media::StreamMessage::create(int32_t(payload.size()));
    made->type = type;
    made->timestamp = timestamp;
    if (!payload.empty())
        std::memcpy(made->payload(), payload.data(), payload.size());
    return made;
}

} // namespace net::stream::testing
