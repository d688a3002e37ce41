#include "media/sound/PcmDecoder.h"

#include "media/sound/SoundData.h"

#include <algorithm>
#include <cstring>

namespace media {

void PcmDecoder::configure(SoundData* descriptor, bool, bool)
{
    bytesPerFrame_ = soundformat::bytesPerFrame(descriptor->format);
    position_ = 0;
    limit_ = descriptor->sampleCount;
}

int32_t PcmDecoder::decode(void* output, int32_t frames, int)
{
    int32_t count = std::max(frames, 0);
    if (limit_ != 0)
        count = std::min(count, limit_ - position_);
    count = std::max(count, 0);
    if (!descriptor_)
        return 0;
    if (output) {
        if (!descriptor_->data)
            return 0;
        const int64_t offset = int64_t(position_) * bytesPerFrame_;
        const int64_t available = std::max<int64_t>(descriptor_->length - offset, 0);
        const int64_t bytes = std::min<int64_t>(available, int64_t(count) * bytesPerFrame_);
        if (bytes > 0)
            std::memcpy(output, descriptor_->data + offset, size_t(bytes));
    }
    position_ += count;
    return count;
}

} // namespace media
