#pragma once

#include <cstdint>
#include <vector>

namespace api {

// A picked or captured item's encoded bytes, which an input media stream releases to script.
// load encodes the item when it is not encoded yet; every answer is false or 0 before that.
class PlatformMediaBuffer {
public:
    virtual ~PlatformMediaBuffer() = default;
    // False when offset plus size runs past the encoded bytes.
    virtual bool read(void* destination, uint32_t offset, uint32_t size) = 0;
    virtual bool isLoaded() = 0;
    virtual uint32_t availableSize() = 0;
    virtual bool load() = 0;
};

// Bytes that are already encoded, as a picked file's are.
class EncodedMediaBuffer final : public PlatformMediaBuffer {
public:
    explicit EncodedMediaBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool read(void* destination, uint32_t offset, uint32_t size) override;
    bool isLoaded() override { return true; }
    uint32_t availableSize() override { return uint32_t(bytes_.size()); }
    bool load() override { return true; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace api
