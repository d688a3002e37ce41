#include "platform/ios/audio/LinearPcmFormat.h"

namespace platform {

at::AudioStreamBasicDescription linearPcmFormat(double sampleRate, uint32_t formatWord)
{
    at::AudioStreamBasicDescription description;
    description.sampleRate = sampleRate;
    description.formatID = at::kAudioFormatLinearPCM;
    description.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    description.channelsPerFrame = formatWord & 1 ? 2 : 1;
    description.bitsPerChannel = formatWord & 2 ? 16 : 8;
    description.framesPerPacket = 1;
    description.bytesPerFrame = description.bytesPerPacket = description.channelsPerFrame * description.bitsPerChannel / 8;
    return description;
}

} // namespace platform
