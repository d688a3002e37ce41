#include "CodecHeapFuzz.h"
#include "media/sound/StreamAudioOutput.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Plays each buffer at once and pulls voice players as an output's thread would, so every
// message runs the whole path on this thread.
class ImmediateOutput final : public media::StreamAudioOutput
{
public:
    media::StreamAudioPlayer* player = nullptr;

    bool start() override { return true; }
    void stop() override {}
    void shutdown() override {}
    void pause() override { paused_ = true; }
    void resume() override { paused_ = false; }
    bool isPaused() const override { return paused_; }
    void enqueue(media::StreamAudioBuffer* buffer) override { player->bufferDone(buffer); }

    void pull()
    {
        for (int i = 0; i < 2; ++i) {
            media::StreamAudioBuffer* buffer = player->outputBuffer(4096);
            if (!buffer)
                return;
            if (player->fillForOutput(buffer) > 0)
                player->bufferDone(buffer);
            else
                player->releaseBuffer(buffer);
        }
    }

private:
    bool paused_ = false;
};

} // namespace

// Input as messages: a length byte (times 4), a timestamp step byte, a flag byte (bit 0 marks
// microphone loopback, bit 1 a pull of the output), then the payload (its first byte the sound
// header). The first input byte chooses conversion of voice to standard rates.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    auto output = std::make_unique<ImmediateOutput>();
    ImmediateOutput* out = output.get();
    media::StreamAudioPlayer player(nullptr, std::move(output), data[0] & 1);
    out->player = &player;
    uint32_t timestamp = 0;
    for (std::size_t at = 1; at + 3 <= size;) {
        const std::size_t length = data[at] * 4u;
        timestamp += data[at + 1];
        const uint8_t flags = data[at + 2];
        at += 3;
        const std::size_t taken = std::min(length, size - at);
        media::StreamMessage* message = media::StreamMessage::create(int32_t(taken));
        if (!message)
            break;
        if (taken > 0)
            std::memcpy(message->payload(), data + at, taken);
        at += taken;
        message->timestamp = timestamp;
        if (flags & 1)
            message->setStreamId(media::StreamAudioPlayer::kLoopbackStreamId);
        player.push(message, nullptr, nullptr);
        if (flags & 2)
            out->pull();
        player.playheadTime();
    }
    return 0;
}
