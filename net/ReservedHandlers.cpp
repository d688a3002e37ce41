#include "net/ReservedHandlers.h"

#include <cstddef>

namespace net {

namespace {

constexpr std::string_view kReservedHandlers[] = {
    "publish", "play",  "receiveAudio", "receiveVideo",  "pause", "seek",           "close",       "attachAudio", "attachVideo",
    "send",    "call",  "onStatus",     "setBufferTime", "play2", "getBufferInfo", "onPeerConnect", "appendBytes", "appendBytesAction",
};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalsWithoutCase(std::string_view text, std::string_view other)
{
    if (text.size() != other.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower(other[i]))
            return false;
    }
    return true;
}

} // namespace

bool isReservedHandler(std::string_view name)
{
    for (std::string_view reserved : kReservedHandlers) {
        if (equalsWithoutCase(name, reserved))
            return true;
    }
    return false;
}

} // namespace net
