#pragma once

#include "codecs/MemoryBitmap.h"
#include "display/render/VideoUploadTarget.h"
#include "media/video/VideoDecoder.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media::testing {

inline std::vector<uint8_t> readVideoFixture(const std::string& name)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/video/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A video object over a plain-memory bitmap.
class BitmapVideo final : public VideoOutput
{
public:
    explicit BitmapVideo(uint8_t codec) : codec_(codec) {}
    ~BitmapVideo() override
    {
        if (decoder_)
            decoder_->release();
    }
    codecs::BitmapSink* videoBitmap() override { return &bitmap; }
    VideoDecoder* boundDecoder() const override { return decoder_; }
    void bindDecoder(VideoDecoder* decoder) override
    {
        if (decoder == decoder_)
            return;
        if (decoder)
            decoder->addRef();
        if (decoder_)
            decoder_->release();
        decoder_ = decoder;
    }
    void markBitmapChanged() override { ++changes; }
    uint8_t codecId() const override { return codec_; }
    void dispatchRenderState(const char* status, const std::string* codecInfo) override
    {
        renderStates.push_back(std::string(status) + (codecInfo ? " " + *codecInfo : ""));
    }
    bool showsCodecInfo() const override { return codecShown; }
    display::DisplayContext* displayContext() const override { return context; }
    void showVideoTarget(std::shared_ptr<display::VideoUploadTarget> target) override { shownTarget = std::move(target); }

    codecs::MemoryBitmap bitmap;
    display::DisplayContext* context = nullptr;
    std::shared_ptr<display::VideoUploadTarget> shownTarget;
    int changes = 0;
    std::vector<std::string> renderStates;
    bool codecShown = false;

private:
    uint8_t codec_;
    VideoDecoder* decoder_ = nullptr;
};

class TestPlayerHost final : public VideoPlayerHost
{
public:
    void addActiveVideos(int32_t delta) override { activeVideos += delta; }
    uint32_t presentationFlags() const override { return presenting; }
    bool useWorkerThreads() const override { return true; }
    void screenPixelSize(int32_t& width, int32_t& height) const override
    {
        width = screenWidth;
        height = screenHeight;
    }
    bool hasGpuRenderer() const override { return false; }
    codecs::JobPool* jobPool() override { return pool; }

    int32_t activeVideos = 0;
    uint32_t presenting = 1;
    int32_t screenWidth = 1136;
    int32_t screenHeight = 640;
    codecs::JobPool* pool = nullptr;
};

} // namespace media::testing
