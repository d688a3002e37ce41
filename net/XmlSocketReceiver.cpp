#include "net/XmlSocketReceiver.h"

#include "net/text/TextConversions.h"

#include <cstring>

namespace net {

bool XmlSocketReceiver::receive(const uint8_t* bytes, size_t count, const MessageSink& sink)
{
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, static_cast<size_t>(end - bytes)));
        const uint8_t* stop = zero ? zero : end;
        buffer_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(stop - bytes));
        if (!zero)
            break;
        // The sink may run script that closes the socket: hand over a copy and start afresh first.
        std::string message;
        message.swap(buffer_);
        sink(message);
        bytes = zero + 1;
    }
    return buffer_.size() <= maxMessageLength_;
}

std::string decodeXmlSocketMessage(std::string_view message, int32_t contentVersion, bool useCodepage)
{
    if (contentVersion < 6)
        return std::string(message);
    if (message.size() >= 2) {
        const auto first = static_cast<uint8_t>(message[0]), second = static_cast<uint8_t>(message[1]);
        if (first == 0xFE && second == 0xFF)
            return convertToUtf8(message.substr(2), utf16Swapped, 0);
        if (first == 0xFF && second == 0xFE)
            return convertToUtf8(message.substr(2), utf16Native, 0);
    }
    if (useCodepage)
        return convertToUtf8(message, systemCodePage, 0);
    return std::string(message);
}

int32_t xmlSocketTimeoutMs(int32_t value)
{
    const auto wanted = static_cast<uint32_t>(value);
    if (wanted < 250)
        return 250;
    if (wanted > 600000)
        return 600000;
    return value;
}

} // namespace net
