#include "media/video/EmbeddedVideo.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/VideoUploadTarget.h"
#include "media/video/VideoDecoder.h"

namespace media {

std::vector<int32_t> framesToDecode(int32_t wanted, int32_t lastDecoded, int32_t frameCount,
                                    const std::function<bool(int32_t)>& present, const std::function<bool(int32_t)>& isKey)
{
    std::vector<int32_t> frames;
    if (frameCount <= 0 || wanted < 0)
        return frames;
    wanted %= frameCount;
    while (wanted > 0 && !present(wanted))
        --wanted;
    if (!present(wanted) || wanted == lastDecoded)
        return frames;
    int32_t start = -1;
    for (int32_t j = wanted; start < 0; --j) {
        if (lastDecoded >= 0 && lastDecoded >= j - 1 && lastDecoded < wanted) {
            start = lastDecoded + 1;
        } else if (present(j) && isKey(j)) {
            start = j;
        } else if (j == 0) {
            return frames;
        }
    }
    for (int32_t i = start; i <= wanted; ++i)
        if (present(i))
            frames.push_back(i);
    return frames;
}

namespace {

// The pixels of a video bitmap drawn from a GPU target, for software drawing of it (a bitmap
// drawn from the stage): converted from the bound decoder's current picture.
class DecoderPixels final : public display::ExternalPixelSource
{
public:
    explicit DecoderPixels(const VideoOutput& video) : video_(video) {}
    display::LanePixel pixel(int32_t x, int32_t y) override
    {
        uint32_t argb = 0xFF000000;
        if (VideoDecoder* decoder = video_.boundDecoder())
            decoder->pixel32(x << 16, y << 16, &argb);
        return display::LanePixel::fromPacked(argb);
    }

private:
    const VideoOutput& video_;
};

class EmbeddedVideo final : public display::VideoAttachment, public VideoOutput
{
public:
    EmbeddedVideo(display::SObject& object, display::SCharacter& character, std::shared_ptr<VideoPlayerHost> player)
        : object_(object), frame_(character.movie, 0, display::SCharacter::Bitmap), width_(character.bounds.xmax / 20),
          height_(character.bounds.ymax / 20), codec_(character.video ? character.video->codecId : 0),
          deblocking_(character.video ? (character.video->flags >> 1) & 7 : 0), player_(std::move(player))
    {
        frame_.bitmapCore = std::make_shared<display::SBitmapCore>();
    }
    ~EmbeddedVideo() override
    {
        if (decoder_) {
            decoder_->detachOutputs(this);
            decoder_->release();
        }
        frame_.bitmapCore->setExternalSource(nullptr);
    }

    display::SCharacter* frameBitmap(display::SObject& video) override;
    void setPlaying(bool playing) override
    {
        playing_ = playing;
        if (decoder_)
            decoder_->activity().set(playing, false);
    }
    void setSuspended(bool suspended) override
    {
        suspended_ = suspended;
        if (decoder_)
            decoder_->activity().setDeferred(suspended);
    }

    codecs::BitmapSink* videoBitmap() override { return frame_.bitmapCore.get(); }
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
    void markBitmapChanged() override { frame_.bitmapCore->pixelsChanged(); }
    uint8_t codecId() const override { return codec_; }
    void dispatchRenderState(const char* status, const std::string* codecInfo) override
    {
        if (display::PlayerServices* services = playerServices())
            services->videoRenderStateDue(&object_, status, codecInfo);
    }
    bool showsCodecInfo() const override
    {
        const display::PlayerServices* services = playerServices();
        return services && services->videoCodecInfoShown();
    }
    int32_t deblockingField() const override { return deblocking_; }
    display::DisplayContext* displayContext() const override
    {
        const display::DisplayList* list = object_.displayList();
        return list ? list->displayContext : nullptr;
    }
    void showVideoTarget(std::shared_ptr<display::VideoUploadTarget> target) override
    {
        display::SBitmapCore& core = *frame_.bitmapCore;
        core.setExternalSource(target ? std::make_unique<DecoderPixels>(*this) : nullptr);
        core.setVideoTarget(std::move(target));
    }
    bool characterSize(int32_t& width, int32_t& height) const override
    {
        width = width_;
        height = height_;
        return true;
    }

private:
    display::PlayerServices* playerServices() const
    {
        display::DisplayList* list = object_.displayList();
        return list && list->player() ? &list->player()->services() : nullptr;
    }

    // The object owns this host.
    display::SObject& object_;
    display::SCharacter frame_;
    int32_t width_;
    int32_t height_;
    uint8_t codec_;
    int32_t deblocking_;
    // Released after the decoder, which reports to it as it goes.
    std::shared_ptr<VideoPlayerHost> player_;
    VideoDecoder* decoder_ = nullptr;
    bool decoderTried_ = false;
    bool playing_ = true;
    bool suspended_ = false;
    int32_t videoFrame_ = -1;
};

display::SCharacter* EmbeddedVideo::frameBitmap(display::SObject& video)
{
    const display::SCharacter* character = video.character;
    if (!character || !character->video || !character->movie)
        return nullptr;
    const display::SCharacter::VideoFields& fields = *character->video;
    if (!decoderTried_) {
        decoderTried_ = true;
        // A decoder starts as running video; it takes on what the timeline said before it existed.
        if (createVideoDecoder(this, player_.get())) {
            if (!playing_)
                decoder_->activity().set(false, false);
            if (suspended_)
                decoder_->activity().setDeferred(true);
        }
    }
    if (decoder_ && fields.frameCount > 0) {
        const uint8_t* bytes = character->movie->reader().data();
        auto present = [&](int32_t i) { return fields.frameLengths[size_t(i)] > 0; };
        auto key = [&](int32_t i) {
            return decoder_->isKeyFrame(this, bytes + fields.framePositions[size_t(i)], fields.frameLengths[size_t(i)]);
        };
        for (int32_t i : framesToDecode(video.aux().ratio, videoFrame_, fields.frameCount, present, key)) {
            decoder_->decodeFrame(this, bytes + fields.framePositions[size_t(i)], fields.frameLengths[size_t(i)]);
            videoFrame_ = i;
        }
    }
    display::SBitmapCore& core = *frame_.bitmapCore;
    if ((!core.hasPixels() && !core.videoTarget()) || core.width() <= 0 || core.height() <= 0)
        return nullptr;
    frame_.bounds = frame_.edgeBounds = display::SRECT {0, core.width() * 20, 0, core.height() * 20};
    return &frame_;
}

} // namespace

std::unique_ptr<display::VideoAttachment> attachEmbeddedVideo(display::SObject& video, std::shared_ptr<VideoPlayerHost> player)
{
    if (!video.character || !video.character->video)
        return nullptr;
    return std::make_unique<EmbeddedVideo>(video, *video.character, std::move(player));
}

} // namespace media
