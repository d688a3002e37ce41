// MPEG-4 and playlist bytes, random or mutated, through our byte sources into the media reader
// that assets and items open: it refuses or plays to an end, never reads out of bounds.
#include "platform/host/av/ByteSource.h"
#include "platform/host/av/MediaReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace platform::av;

class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    int32_t read(uint8_t* buffer, int32_t capacity) override
    {
        const int32_t count = int32_t(std::min<size_t>(size_t(capacity), bytes_.size() - position_));
        std::memcpy(buffer, bytes_.data() + position_, size_t(count));
        position_ += size_t(count);
        return count;
    }
    int64_t seek(int64_t position) override
    {
        if (position < 0 || size_t(position) > bytes_.size())
            return -1;
        position_ = size_t(position);
        return position;
    }
    int64_t size() override { return int64_t(bytes_.size()); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says what the rest is: a movie, or a playlist whose every segment is the
    // same bytes again.
    const bool playlist = data[0] & 1;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    ReadInterrupt interrupt;
    FileOpener opener = [&bytes](const std::string&) { return std::make_unique<MemorySource>(bytes); };
    MediaReader reader(playlist ? "file:///fuzz/v.m3u8" : "file:///fuzz/v.mp4", opener, interrupt);
    if (!reader.open())
        return 0;
    int64_t pictures = 0;
    MediaReader::PictureSink onPicture = [&](MediaReader::Picture picture) {
        if (picture.buffer->bytesPerRow() < size_t(picture.buffer->width()) * 4)
            __builtin_trap();
        ++pictures;
    };
    MediaReader::SoundSink onSound = [](const int16_t* samples, int32_t frames, double) {
        if (frames > 0 && !samples)
            __builtin_trap();
    };
    for (int32_t step = 0; step < 400 && reader.step(onPicture, onSound) == MediaReader::Step::decoded; ++step) {
    }
    return 0;
}
