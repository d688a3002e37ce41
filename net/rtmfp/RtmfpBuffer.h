#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

// The transport's byte buffer: either an owned, zero-filled allocation that grows exactly to each
// new length, or a view over bytes somebody else owns, parsed in place.
class RtmfpBuffer : public RtmfpObject {
public:
    enum Flags : uint8_t {
        Owned = 1,
        Growable = 2,
        Limited = 4,
    };
    // Flags that `init` takes.
    enum InitFlags : unsigned {
        View = 1,
        AddOwned = 2,
        AddGrowable = 4,
        AddLimited = 8,
    };

    RtmfpBuffer() = default;
    // A failing init here aborts: callers of this form rely on the buffer existing.
    RtmfpBuffer(const void* source, uint32_t length, unsigned flags = 0);
    ~RtmfpBuffer() override;

    virtual bool init(const void* source, uint32_t length, unsigned flags);

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    uint8_t flags() const { return flags_; }

    bool setLength(uint32_t length);
    bool grow(uint32_t count) { return count <= UINT32_MAX - length_ && setLength(length_ + count); }
    // Null bytes only reserve room (zeros).
    bool append(const void* bytes, uint32_t count);
    bool appendBuffer(const RtmfpBuffer* other);
    bool appendHex(const char* text);
    bool appendHexOf(const void* bytes, uint32_t count);
    bool appendHexOfBuffer(const RtmfpBuffer* other);

    uint32_t hash() const;
    int compare(const void* bytes, uint32_t count) const;
    int compareBuffer(const RtmfpBuffer* other) const;
    bool equals(const RtmfpBuffer* other) const { return other && compareBuffer(other) == 0; }
    bool equalsBytes(const void* bytes, uint32_t count) const { return compare(bytes, count) == 0; }

    // The transport's byte hash: h = h * 65587 + b over signed bytes, modulo 2^32.
    static uint32_t hashBytes(const void* bytes, size_t count);

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t flags_ = 0;
};

} // namespace net
