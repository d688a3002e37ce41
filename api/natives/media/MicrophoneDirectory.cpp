#include "api/natives/media/MicrophoneDirectory.h"

#include <algorithm>
#include <cctype>

namespace api {

bool MicrophoneSettings::setCodec(const std::string& name)
{
    std::string lowered = name;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lowered != "speex" && lowered != "nellymoser" && lowered != "pcma" && lowered != "pcmu")
        return false;
    if (lowered != codec) {
        codec = lowered;
        setRate(rate);
    }
    return true;
}

void MicrophoneSettings::setRate(int32_t kHz)
{
    rate = kHz <= 5 ? 5 : kHz <= 8 ? 8 : kHz <= 11 ? 11 : kHz <= 16 ? 16 : kHz <= 22 ? 22 : 44;
    if (codec == "speex")
        rate = 16;
    else if (codec == "pcma" || codec == "pcmu")
        rate = 8;
}

void MicrophoneSettings::setGain(double value)
{
    gain = value < 0.001 ? 0 : std::min(value, 100.0);
}

void MicrophoneSettings::setSilenceLevel(double level, int32_t timeout)
{
    silenceLevel = std::clamp(level, 0.0, 100.0);
    silenceTimeout = timeout == -1 ? 2000 : std::max(timeout, 0);
}

void MicrophoneSettings::setFramesPerPacket(int32_t frames)
{
    if (codec == "speex" || codec == "pcma" || codec == "pcmu")
        framesPerPacket = std::clamp(frames, 1, 8);
}

void MicrophoneSettings::setEncodeQuality(int32_t quality)
{
    if (codec == "speex")
        encodeQuality = std::clamp(quality, 0, 10);
}

void MicrophoneSettings::setNoiseSuppressionLevel(int32_t level)
{
    if (codec == "speex")
        noiseSuppressionLevel = level >= 1 ? 0 : level;
}

void MicrophoneSettings::setEnableVAD(bool enable)
{
    if (codec == "speex")
        enableVAD = enable ? 1 : 0;
}

NativeMicrophone::NativeMicrophone(int32_t deviceIndex, std::unique_ptr<MicrophoneDevice> captureDevice)
    : index(deviceIndex), device(std::move(captureDevice))
{
}

void NativeMicrophone::linkLoopback(display::ScriptPlayer* movie)
{
    if (movie == loopbackMovie)
        return;
    if (loopbackMovie)
        device->stopPlayback(loopbackMovie);
    loopbackMovie = movie;
    if (movie)
        device->startPlayback(movie);
}

MicrophoneDirectory::MicrophoneDirectory(std::unique_ptr<MicrophoneSource> source) : source_(std::move(source)) {}

void MicrophoneDirectory::scanOnce()
{
    if (!scanned_)
        rescan();
}

std::shared_ptr<NativeMicrophone> MicrophoneDirectory::microphone(int32_t index)
{
    scanOnce();
    if (index == -1)
        index = 0;
    if (index < 0 || size_t(index) >= microphones_.size())
        return nullptr;
    return microphones_[size_t(index)];
}

std::vector<std::string> MicrophoneDirectory::names()
{
    scanOnce();
    std::vector<std::string> list;
    for (const auto& microphone : microphones_)
        list.push_back(microphone->device->name());
    return list;
}

bool MicrophoneDirectory::recordPermissionDenied()
{
    return source_ && source_->recordPermissionDenied();
}

void MicrophoneDirectory::releaseLoopback(display::ScriptPlayer* movie)
{
    for (const auto& microphone : microphones_)
        if (microphone->loopbackMovie == movie)
            microphone->linkLoopback(nullptr);
}

void MicrophoneDirectory::rescan()
{
    scanned_ = true;
    if (!source_)
        return;
    std::vector<std::shared_ptr<NativeMicrophone>> next;
    for (std::unique_ptr<MicrophoneDevice>& device : source_->scan()) {
        const std::string name = device->name();
        const auto kept = std::find_if(microphones_.begin(), microphones_.end(),
                                       [&name](const auto& microphone) { return microphone->device->name() == name; });
        if (kept != microphones_.end()) {
            (*kept)->index = int32_t(next.size());
            next.push_back(*kept);
        } else {
            next.push_back(std::make_shared<NativeMicrophone>(int32_t(next.size()), std::move(device)));
        }
    }
    microphones_ = std::move(next);
}

} // namespace api
