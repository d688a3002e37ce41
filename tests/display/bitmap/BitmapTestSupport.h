#pragma once

#include "codecs/PlayerRules.h"
#include "display/ReaderBuffer.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/SBitmapCore.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace display::testing {

// A player as the bitmap layer sees it: a cache of its own and a count of bad-content reports.
class TestBitmapServices : public BitmapServices {
public:
    explicit TestBitmapServices(int32_t cores = 4) : cache(cores) {}

    BitmapCache& bitmapCache() override { return cache; }
    const codecs::PlayerRules& decoderRules() const override { return rules; }
    void reportBadContent() override { ++badContent; }
    BackgroundDecodeQueue* backgroundDecodeQueue() override { return queue; }

    BitmapCache cache;
    codecs::PlayerRules rules{13};
    int badContent = 0;
    BackgroundDecodeQueue* queue = nullptr;
};

inline std::vector<uint8_t> bitmapFixture(const std::string& name)
{
    std::ifstream in(std::string(BITMAP_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a movie holding one bitmap tag and, optionally, the shared JPEG tables behind it.
class TagMovie {
public:
    explicit TagMovie(std::vector<uint8_t> tag, const std::vector<uint8_t>& tables = {}) : bytes_(std::move(tag))
    {
        tagLength_ = int32_t(bytes_.size());
        bytes_.insert(bytes_.end(), tables.begin(), tables.end());
        buffer_ = ReaderBuffer::wrap(bytes_.data(), int32_t(bytes_.size()), nullptr);
        hasTables_ = !tables.empty();
    }
    ~TagMovie() { buffer_->release(); }
    TagMovie(const TagMovie&) = delete;
    TagMovie& operator=(const TagMovie&) = delete;

    BitmapTagSource source() const
    {
        BitmapTagSource s{buffer_, 0, tagLength_, tagLength_, -1};
        if (hasTables_)
            s.tablesLength = int32_t(bytes_.size()) - tagLength_;
        return s;
    }
    std::unique_ptr<SBitmapCore> bitmap() const { return std::make_unique<SBitmapCore>(source()); }

private:
    std::vector<uint8_t> bytes_;
    ReaderBuffer* buffer_;
    int32_t tagLength_ = 0;
    bool hasTables_ = false;
};

// A tag in the long form: code, length, body.
inline std::vector<uint8_t> longTag(int code, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out = {uint8_t(((code << 6) | 0x3F) & 0xFF), uint8_t((code << 6) >> 8)};
    const uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace display::testing
