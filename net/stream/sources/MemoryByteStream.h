#pragma once

#include "net/stream/sources/ByteStream.h"

#include <memory>
#include <vector>

namespace net {

// Bytes in 256 KiB blocks allocated as they are written, never moved: at most 4 GiB.
class MemoryByteStream final : public ByteStream {
public:
    static constexpr int64_t kBlockSize = 262144;
    static constexpr int64_t kBlockCount = 16384;

    bool open() override;
    bool isOpen() const override { return open_; }
    bool seek(int64_t offset, Whence whence, int64_t* position) override;
    bool read(uint8_t* destination, int32_t length, int32_t& count) override;
    bool write(const uint8_t* source, int64_t length) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool open_ = false;
};

} // namespace net
