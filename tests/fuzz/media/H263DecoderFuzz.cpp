// Sorenson H.263 pictures one after another through one decoder, so that size changes recreate it,
// disposable and truncated pictures meet the references that earlier ones left, and stuffing and
// escapes reach every macroblock kind. The first byte picks the deblocking field; then each
// picture is a 16-bit length and that many bytes.
#include "codecs/MemoryBitmap.h"
#include "media/video/VideoDecoder.h"
#include "media/video/sorenson/SorensonDecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzVideo final : public media::VideoOutput
{
public:
    explicit FuzzVideo(int32_t field) : field_(field) {}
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
    uint8_t codecId() const override { return 2; }
    int32_t deblockingField() const override { return field_; }

private:
    // Headers may announce up to 65535 x 65535: a limit keeps the fuzzer's memory in bounds.
    codecs::MemoryBitmap bitmap_ {64u << 20};
    int32_t field_;
    media::VideoDecoder* decoder_ = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    FuzzVideo video(data[0] & 7);
    media::VideoDecoder* decoder = media::createVideoDecoder(&video, nullptr);
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        int32_t type = 0, width = 0, height = 0;
        // Pictures of more than 16 M pixels would only measure the allocator.
        if (media::sorenson::SorensonDecoder::probe(data + at, int32_t(take), &type, &width, &height) != 0 ||
            int64_t(width) * height <= (int64_t(1) << 24)) {
            decoder->isKeyFrame(&video, data + at, int32_t(take));
            decoder->decodeFrame(&video, data + at, int32_t(take));
        }
        at += take;
    }
    return 0;
}
