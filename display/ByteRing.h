#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace display {

// Fixed-size byte ring of the streamed-MP3 converter; holds at most size - 1 bytes.
class ByteRing {
public:
    explicit ByteRing(int32_t size) : data_(size_t(size)) {}

    int32_t size() const { return int32_t(data_.size()); }
    int32_t used() const;
    // Writes nothing and answers 0 unless all n bytes fit.
    int32_t write(const uint8_t* bytes, int32_t count);
    int32_t read(uint8_t* destination, int32_t count, bool consume);
    int32_t peek(uint8_t* destination, int32_t offset, int32_t count) const;
    void skip(int32_t count);

private:
    std::vector<uint8_t> data_;
    int32_t write_ = 0;
    int32_t read_ = 0;
};

} // namespace display
