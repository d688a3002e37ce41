#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// The receiving half of the first-generation message socket: the bytes up to a zero byte are one
// message; bytes after the last zero byte wait in the buffer for the next packet.
class XmlSocketReceiver {
public:
    // An unfinished message longer than this closes the socket: a peer that never sends the zero
    // byte would otherwise grow the buffer without end.
    static constexpr size_t kMaxMessageLength = 16u * 1024 * 1024;

    using MessageSink = std::function<void(std::string_view message)>;

    explicit XmlSocketReceiver(size_t maxMessageLength = kMaxMessageLength) : maxMessageLength_(maxMessageLength) {}

    // Hands each finished message to the sink, in order; false once the unfinished rest passed
    // the cap (the messages before it were still handed over).
    bool receive(const uint8_t* bytes, size_t count, const MessageSink& sink);
    size_t pendingLength() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

private:
    size_t maxMessageLength_;
    std::string buffer_;
};

// A finished message as content of that version reads it: below 6 the bytes unchanged; from 6 a
// leading FE FF or FF FE marks UTF-16 (big- or little-endian), else the system code page when the
// player uses it, else UTF-8.
std::string decodeXmlSocketMessage(std::string_view message, int32_t contentVersion, bool useCodepage);

// The connect time-out of an XMLSocket's "timeout" value, compared as unsigned so a negative
// value means the longest wait.
constexpr int32_t kDefaultXmlSocketTimeoutMs = 20000;
int32_t xmlSocketTimeoutMs(int32_t value);

} // namespace net
