#pragma once

#include <cstddef>
#include <cstdint>

namespace display {

// The window a decompressor writes into: the movie buffer after the bytes loaded so far.
class DecompressionOutput {
public:
    virtual ~DecompressionOutput() = default;
    // The free space at the write position; `available` may be 0.
    virtual uint8_t* space(size_t& available) = 0;
    // Makes more space; false when the declared length is reached or memory fails.
    virtual bool grow() = 0;
    virtual void produced(size_t count) = 0;
};

} // namespace display
