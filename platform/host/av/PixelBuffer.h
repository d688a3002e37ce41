#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::av {

// The 32-bit BGRA pixel format code (bytes B, G, R, A in memory).
constexpr uint32_t kPixelFormatType_32BGRA = 0x42475241; // 'BGRA'

// A CoreVideo pixel buffer: one BGRA plane, locked around reads of its base address. Shared by
// whoever holds a reference; the pixels of a buffer handed out never change.
class PixelBuffer
{
public:
    PixelBuffer(int32_t width, int32_t height);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t pixelFormatType() const { return kPixelFormatType_32BGRA; }
    void lockBaseAddress() { ++locks_; }
    void unlockBaseAddress() { --locks_; }
    uint8_t* baseAddress() { return pixels_.data(); }
    const uint8_t* baseAddress() const { return pixels_.data(); }

private:
    int32_t width_;
    int32_t height_;
    size_t bytesPerRow_;
    int32_t locks_ = 0;
    std::vector<uint8_t> pixels_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

} // namespace platform::av
