#pragma once

#include <cstdint>

namespace player {

// Bytes passing through a loader or socket, kept in memory or in a temporary file behind one
// interface. Reads come out in write order.
class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    virtual ~ByteStream() = default;

    virtual bool write(const void* bytes, std::uint32_t count) = 0;
    // Drops count unread bytes.
    virtual bool consume(std::uint32_t count) = 0;
    virtual bool atEnd() const = 0;
    virtual std::uint32_t available() const = 0;
    // 0 means no limit.
    virtual void setLimit(std::int64_t limit) = 0;
    virtual std::uint64_t size() const = 0;
    // Copies up to count unread bytes out, advancing unless peeking; answers the bytes copied.
    virtual std::uint32_t read(void* destination, std::uint32_t count, bool peek) = 0;
    virtual void reset() = 0;
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() const = 0;
};

}  // namespace player
