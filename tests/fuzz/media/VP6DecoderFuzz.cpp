// VP6 frames one after another through one video decoder, as stream messages (crop byte, codec 4
// or 5 with its alpha offset) or as embedded frames, so that size changes reallocate the pictures,
// inter frames meet the references earlier ones left and both token codings run. The first byte
// picks codec 5 (bit 0), messages (bit 1) and the deblocking field (bits 2-4); then each frame is a
// 16-bit length and that many bytes.
#include "codecs/MemoryBitmap.h"
#include "media/video/VideoDecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzVideo final : public media::VideoOutput
{
public:
    FuzzVideo(uint8_t codec, int32_t field) : codec_(codec), field_(field) {}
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
    uint8_t codecId() const override { return codec_; }
    int32_t deblockingField() const override { return field_; }
    bool characterSize(int32_t& width, int32_t& height) const override
    {
        width = 160;
        height = 120;
        return true;
    }

private:
    codecs::MemoryBitmap bitmap_ {64u << 20};
    uint8_t codec_;
    int32_t field_;
    media::VideoDecoder* decoder_ = nullptr;
};

// Key frames announce up to 255 x 255 macroblocks; larger pictures would only measure the allocator.
bool smallEnough(const uint8_t* frame, std::size_t length)
{
    if (length < 2 || (frame[0] & 0x80))
        return true;
    const std::size_t at = (frame[0] & 1) || !(frame[1] & 6) ? 4 : 2;
    return length < at + 2 || std::size_t(frame[at]) * frame[at + 1] <= 1024;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool alpha = data[0] & 1, messages = data[0] & 2;
    FuzzVideo video(alpha ? 5 : 4, (data[0] >> 2) & 7);
    media::VideoDecoder* decoder = media::createVideoDecoder(&video, nullptr);
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        const uint8_t* frame = data + at;
        const std::size_t skip = messages ? 2 : 0;
        bool small = take < skip || smallEnough(frame + skip, take - skip);
        if (alpha && take >= skip + 3) {
            const std::size_t offset = std::size_t(frame[skip]) << 16 | std::size_t(frame[skip + 1]) << 8 | frame[skip + 2];
            small = small && smallEnough(frame + skip + 3, take - skip - 3);
            if (offset <= take - skip - 3)
                small = small && smallEnough(frame + skip + 3 + offset, take - skip - 3 - offset);
        }
        if (small) {
            decoder->isKeyFrame(&video, frame, int32_t(take));
            if (messages)
                decoder->decodeMessage(&video, frame, int32_t(take), 0);
            else
                decoder->decodeFrame(&video, frame, int32_t(take));
        }
        at += take;
    }
    return 0;
}
