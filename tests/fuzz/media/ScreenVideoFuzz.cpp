// Screen-video frames of both versions one after another through one decoder, so that palettes,
// primed and row-limited blocks meet the stored copies and grids that earlier frames left, and
// size changes rebuild them. Each frame is a 16-bit length and that many bytes.
#include "codecs/MemoryBitmap.h"
#include "media/video/ScreenVideoDecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzVideo final : public media::VideoOutput
{
public:
    ~FuzzVideo() override
    {
        if (decoder_)
            decoder_->release();
    }
    codecs::BitmapSink* videoBitmap() override { return &bitmap_; }
    media::VideoDecoder* boundDecoder() const override { return decoder_; }
    void bindDecoder(media::VideoDecoder* decoder) override
    {
        if (decoder == decoder_)
            return;
        if (decoder)
            decoder->addRef();
        if (decoder_)
            decoder_->release();
        decoder_ = decoder;
    }
    void markBitmapChanged() override {}
    uint8_t codecId() const override { return 3; }

private:
    // Pictures are at most 4095 x 4095: a limit keeps the fuzzer's memory in bounds.
    codecs::MemoryBitmap bitmap_ {64u << 20};
    media::VideoDecoder* decoder_ = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzVideo video;
    media::VideoDecoder* decoder = media::createVideoDecoder(&video, nullptr);
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        decoder->decodeFrame(&video, data + at, int32_t(take));
        at += take;
    }
    return 0;
}
