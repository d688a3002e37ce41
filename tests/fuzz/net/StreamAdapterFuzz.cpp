// Samples through a stream's decoder adapters: the first byte picks the adapter (screen video of
// both versions, Sorenson, VP6 with and without alpha, or an audio format by its sound byte), the
// rest is samples of a 16-bit length each. Frames are taken and given back as the pipeline does,
// audio is read until the packet is spent, and a byte of 0xff before a sample seeks first.
#include "net/stream/AudioAdapter.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/VideoAdapters.h"

#include <cstddef>
#include <cstdint>

using namespace net::stream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int32_t kVideo[] = {kCodecScreenVideo, kCodecScreenVideo2, kCodecSorenson, kCodecVp6, kCodecVp6Alpha};
    const uint8_t pick = data[0];
    StreamVideoSink sink;
    StreamFormat format;
    format.videoSink = &sink;
    FormatDetails details;
    MediaComponent* adapter = nullptr;
    const bool video = pick < 5;
    if (video) {
        format.videoCodec = kVideo[pick];
        // A small announced size keeps the first Sorenson decoder small; size changes are fuzzed.
        format.width = 64;
        format.height = 48;
        adapter = createVideoAdapter(format.videoCodec);
    } else {
        format.audioFormat = pick & 0xf0;
        details.sampleRate = (pick >> 2 & 3) == 0 ? 5512 : 11025 << ((pick >> 2 & 3) - 1);
        details.bytesPerSample = pick & 2 ? 2 : 1;
        details.channels = pick & 1 ? 2 : 1;
        adapter = new AudioAdapter;
    }
    if (!adapter)
        return 0;
    if (!adapter->open(format, details)) {
        adapter->release();
        return 0;
    }
    size_t at = 1;
    int32_t time = 0;
    while (at + 2 <= size) {
        if (data[at] == 0xff) {
            adapter->seek(time);
            ++at;
            continue;
        }
        const size_t length = size_t(data[at] << 8 | data[at + 1]);
        at += 2;
        if (length > size - at)
            break;
        StreamSample* sample = StreamSample::make(video ? StreamSample::kVideo : StreamSample::kAudio, time,
                                                  StreamSample::kKeyframe, data + at, int32_t(length));
        sample->headerLength = length > 0 ? 1 : 0;
        at += length;
        time += 40;
        if (!adapter->pushSample(sample)) {
            sample->release();
            continue;
        }
        if (video) {
            FrameRecord frame;
            if (adapter->getFrame(time, frame, false))
                adapter->releaseFrame(frame);
            continue;
        }
        uint8_t pcm[4096];
        for (int32_t reads = 0; reads < 64; ++reads) {
            PcmRequest request {pcm, sizeof pcm};
            if (!adapter->readAudio(request) && request.bytes == 0)
                break;
        }
        adapter->seek(time);
    }
    adapter->release();
    return 0;
}
