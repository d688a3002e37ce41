#include "media/video/sorenson/SorensonVideoEncoder.h"

#include "media/sound/StreamMessage.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonEncoder.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "media/video/sorenson/SorensonVideoDecoder.h"
#include "platform/host/core/Clock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

namespace media {

namespace {

int64_t nowMs()
{
    return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

} // namespace

void BandwidthMeter::reset()
{
    samples_.clear();
    lastMs_ = -1;
}

void BandwidthMeter::add(int32_t bytes, float frameRate)
{
    const int64_t now = nowMs();
    samples_.insert(samples_.begin(), Sample {lastMs_ < 0 ? 0 : now - lastMs_, bytes});
    lastMs_ = now;
    const size_t keep = size_t(std::clamp(frameRate, 1.0f, 1000.0f) + 0.5f);
    if (samples_.size() > keep)
        samples_.resize(keep);
}

double BandwidthMeter::framesPerSecond() const
{
    int64_t ms = 0;
    for (const Sample& s : samples_)
        ms += s.milliseconds;
    return samples_.empty() ? 0 : double(samples_.size()) * 1000.0 / double(std::max<int64_t>(ms, 1));
}

double BandwidthMeter::bytesPerSecond() const
{
    int64_t ms = 0, bytes = 0;
    for (const Sample& s : samples_) {
        ms += s.milliseconds;
        bytes += s.bytes;
    }
    // Samples within one millisecond count as one: a burst reads as a high rate, not as none.
    return samples_.empty() ? 0 : double(bytes) * 1000.0 / double(std::max<int64_t>(ms, 1));
}

SorensonVideoEncoder::~SorensonVideoEncoder()
{
    releaseCodec();
    if (holdsTables_) {
        std::lock_guard<std::mutex> guard(sorensonCodecLock());
        sorenson::DequantTable::release();
        sorenson::QuantTable::release();
    }
}

void SorensonVideoEncoder::releaseCodec()
{
    if (codec_) {
        std::lock_guard<std::mutex> guard(sorensonCodecLock());
        sorenson::closeSorensonEncoder(codec_);
    }
    codec_ = nullptr;
    output_.clear();
    output_.shrink_to_fit();
}

StreamMessage* SorensonVideoEncoder::encode(const CameraFrame& frame, int32_t* activity)
{
    if (!frame.pixels)
        return nullptr;
    if (frame.width != width_ || frame.height != height_ || frame.bytesPerPixel != bytesPerPixel_) {
        width_ = frame.width;
        height_ = frame.height;
        bytesPerPixel_ = frame.bytesPerPixel;
        releaseCodec();
        frameCounter_ = 0;
        // A size whose output buffer cannot be described refuses its frames instead of aborting.
        const int64_t size = ((4 * int64_t(width_) + 60) & ~int64_t(63)) * ((int64_t(height_) + 15) & ~int64_t(15)) + 1024;
        if (width_ > 0 && height_ > 0 && size <= INT32_MAX) {
            std::lock_guard<std::mutex> guard(sorensonCodecLock());
            if (!holdsTables_) {
                const bool quant = sorenson::QuantTable::acquire();
                const bool dequant = sorenson::DequantTable::acquire();
                holdsTables_ = quant && dequant;
                if (!holdsTables_) {
                    if (quant)
                        sorenson::QuantTable::release();
                    if (dequant)
                        sorenson::DequantTable::release();
                }
            }
            codec_ = holdsTables_ ? sorenson::openSorensonEncoder(width_, height_) : nullptr;
        }
        if (codec_) {
            sorenson::EncoderSettings settings;
            settings.disposableCount = 1;
            settings.noMotionSearch = 1;
            settings.rateStartMode = 1;
            sorenson::setSorensonEncoderSettings(codec_, settings);
            try {
                output_.resize(size_t(size));
            } catch (const std::bad_alloc&) {
                output_.clear();
            }
        }
    }
    if (output_.empty() || !codec_) {
        if (activity)
            *activity = 0;
        return nullptr;
    }
    const CameraSettings& camera = frame.settings;
    if (camera.bandwidth != cachedBandwidth_ || camera.quality != cachedQuality_) {
        cachedBandwidth_ = camera.bandwidth;
        cachedQuality_ = camera.quality;
        if (camera.quality < 1) {
            // A rate below one frame per second counts as one.
            bytesPerFrame_ = int32_t(float(camera.bandwidth) / std::max(frame.frameRate, 1.0f));
            quality_ = 0;
        } else {
            bytesPerFrame_ = 0;
            quality_ = camera.quality;
        }
    }
    const bool key = frameCounter_ == 0;
    frameCounter_ = camera.keyFrameInterval > 0 ? (frameCounter_ + 1) % camera.keyFrameInterval : frameCounter_ + 1;

    PixelBufferDesc source;
    source.format = frame.bytesPerPixel == 3 ? PixelBufferDesc::kRgb24 : PixelBufferDesc::kArgb32;
    source.width = frame.width;
    source.height = frame.height;
    source.stride = frame.width * frame.bytesPerPixel;
    source.bottomUp = frame.bottomUp;
    source.pixels = const_cast<uint8_t*>(frame.pixels);
    // One byte in front for the video tag byte.
    int32_t length = int32_t(output_.size()) - 1, type = -1, figure = 0;
    const int32_t status = sorenson::encodeSorensonFrame(codec_, source, key, bytesPerFrame_, quality_, output_.data() + 1,
                                                         &length, &figure, frame.frameRate, &type);
    if (status == 0 && length > 0)
        activity_ = figure;
    if (activity)
        *activity = activity_;
    if (status != 0 || length <= 0)
        return nullptr;
    output_[0] = type == 0 ? 0x12 : type == 1 ? 0x22 : type == 2 ? 0x32 : 0x02;

    if (camera.bandwidth < 1 || camera.quality < 1) {
        meter_.reset();
    } else if (meter_.bytesPerSecond() > camera.bandwidth) {
        meter_.add(0, frame.frameRate);
        frameCounter_ = 0;
        return nullptr;
    } else {
        meter_.add(length, frame.frameRate);
    }
    StreamMessage* message = StreamMessage::create(length + 1);
    if (!message)
        return nullptr;
    message->type = StreamMessage::kVideo;
    std::memcpy(message->payload(), output_.data(), size_t(length) + 1);
    message->setTimestamp(uint32_t(nowMs()));
    return message;
}

} // namespace media
