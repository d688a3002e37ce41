#pragma once

#include "media/sound/SoundData.h"
#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media {
class SoundDecoder;
}

namespace net::stream {

// Decodes a stream's audio packets one at a time into PCM: the speech formats packet by packet
// into a buffer of its own, stretched from 8 and 16 kHz to 11,025 and 22,050 Hz; the others
// straight into the reader's buffer.
class AudioAdapter final : public MediaComponent
{
public:
    static constexpr int32_t kPcmBufferSamples = 8192;
    static constexpr int32_t kDefaultPacketLimit = 88200;

    AudioAdapter();

    bool open(const StreamFormat& format, FormatDetails& details) override;
    bool pushSample(StreamSample* sample, bool flag = false) override;
    void endOfInput() override;
    bool reconfigure(const StreamFormat& format, FormatDetails& details) override;
    void seek(int32_t time) override;
    bool readAudio(PcmRequest& request) override;

    const FormatDetails& details() const { return details_; }
    bool packetPending() const { return current_ != nullptr; }
    // Samples a packet of the format holds; 0 when the format does not say.
    int32_t samplesPerPacket(const StreamSample& sample) const;

private:
    ~AudioAdapter() override;
    void setup();
    bool isBlockFormat() const;
    void endPacket();
    bool readBlock(PcmRequest& request);
    bool readStream(PcmRequest& request);
    // What the decoder held back once the input has ended.
    bool readLastFrame(PcmRequest& request);
    void tellDrained();
    // The stream time of the next `frames` read, which it passes over.
    int32_t stampFrames(int32_t frames);

    StreamFormat format_;
    FormatDetails details_;
    std::unique_ptr<media::SoundDecoder> decoder_;
    media::SoundData input_;
    StreamSample* current_ = nullptr;
    std::vector<int16_t> pcm_;
    int32_t pcmProduced_ = 0;
    int32_t pcmTaken_ = 0;
    int32_t bytesPerFrame_ = 4;
    bool firstPacket_ = true;
    bool opened_ = false;
    bool flushed_ = false;
    // The input ended while the decoder may still hold the stream's last frame.
    bool draining_ = false;
    // The stream time just after the PCM last read.
    int32_t nextTime_ = 0;
    // The packets whose frames are still to be read, oldest first, with what was read of the
    // first: a decoder may give a packet's frames while a later one is current (an MP3 frame
    // decodes once the header after it has come), and they keep their own packet's time.
    struct PacketFrames {
        int32_t time;
        int32_t frames;
    };
    std::deque<PacketFrames> unread_;
    int32_t framesReadOfFirst_ = 0;
};

} // namespace net::stream
