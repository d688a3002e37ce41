#pragma once

#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundPlayer.h"
#include "player/PlatformCriticalSection.h"

#include <vector>

namespace media::soundtest {

// A player that keeps completed channels and answers a transform set by the test.
class TestPlayer : public SoundPlayer
{
public:
    void queueCompletion(CSoundChannel* channel) override { completions.push_back(channel); }
    SoundXform soundTransform() const override { return transform; }

    ~TestPlayer() override
    {
        for (CSoundChannel* channel : completions)
            channel->release();
    }

    std::vector<CSoundChannel*> completions;
    SoundXform transform;
};

// A mixer whose device is always there and keeps every submitted buffer.
class RecordingMix final : public SoundMix
{
public:
    RecordingMix() { init(lock); }
    ~RecordingMix() override { destroy(); }

    bool openDevice() override { return open = true; }
    bool closeDevice() override
    {
        open = false;
        return true;
    }
    void deviceFormat(uint32_t& format, int32_t& count, int32_t& bytes) override
    {
        format = (format & 0xfff0) | soundformat::kDeviceBits;
        count = 2;
        bytes = 4096;
    }
    bool isOpen() const override { return open; }
    void submitBuffer(MixBufferRecord& record) override
    {
        const auto* samples = reinterpret_cast<const int16_t*>(record.data);
        output.insert(output.end(), samples, samples + record.bytes / 2);
        bufferSubmitted(record.index, 0);
    }

    // Mixes buffers in turn; answers the samples they made.
    std::vector<int16_t> run(int buffers)
    {
        const size_t start = output.size();
        for (int i = 0; i < buffers; ++i)
            fillBuffer(i % 2, false);
        return {output.begin() + ptrdiff_t(start), output.end()};
    }

    player::PlatformCriticalSection lock;
    bool open = false;
    std::vector<int16_t> output;
};

// A channel over a descriptor, referenced by its starter.
inline CSoundChannel* makeChannel(SoundPlayer& player, SoundData& sound)
{
    auto* channel = new CSoundChannel(&player);
    channel->addRef();
    channel->descriptor = &sound;
    return channel;
}

inline SoundData pcmSound(uint32_t format, const std::vector<uint8_t>& bytes)
{
    SoundData sound;
    sound.format = format;
    sound.data = bytes.data();
    sound.length = int32_t(bytes.size());
    sound.sampleCount = int32_t(bytes.size()) / soundformat::bytesPerFrame(format);
    return sound;
}

} // namespace media::soundtest
