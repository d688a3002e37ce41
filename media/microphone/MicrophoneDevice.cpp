#include "media/microphone/MicrophoneDevice.h"

#include "media/microphone/MicrophoneCapture.h"
#include "media/sound/CodecMemory.h"
#include "media/sound/G711Decoder.h"
#include "media/sound/Nellymoser.h"
#include "media/sound/SoundMix.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "platform/host/core/Clock.h"
#include "player/NumberUtils.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace media {

namespace {

constexpr uint32_t kNellymoser5k = 0x62;
constexpr uint32_t kNellymoser8k = 0x52;
constexpr uint32_t kNellymoser11k = 0x66;
constexpr uint32_t kNellymoser16k = 0x42;
constexpr uint32_t kNellymoser22k = 0x6a;
constexpr uint32_t kNellymoser44k = 0x6e;
constexpr uint32_t kSpeexWord = 0xb2;
constexpr uint32_t kAlawWord = 0x72;
constexpr uint32_t kUlawWord = 0x82;
// The descriptor's frames per packet and Speex rate at construction.
constexpr int32_t kInitialFrames = 2;
constexpr int32_t kInitialRateKhz = 16;
constexpr int32_t kPollMs = 20;
// Frames quieter than this mean energy are sent as comfort noise.
constexpr double kDigitalSilence = 3;

std::string lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

uint32_t codecWord(const std::string& codec)
{
    return codec == "speex" ? kSpeexWord : codec == "pcma" ? kAlawWord : kUlawWord;
}

} // namespace

MicrophoneDevice::MicrophoneDevice(MicrophonePlatform& platform, int32_t index, double defaultGain,
                                   bool defaultEchoSuppression, SoundMix* mix)
    : platform_(platform), mix_(mix), index_(index), name_(platform.name(index))
{
    // Small noise, -2..2, for frames of digital silence that Speex would otherwise send as nothing.
    uint32_t seed = player::getTickMs() | 1;
    for (int16_t& sample : comfortNoise_) {
        seed = seed * 1103515245u + 12345u;
        sample = int16_t(int32_t(seed >> 16 & 0x7fff) % 3 * ((seed >> 15 & 1) ? 1 : -1));
    }
    if (defaultGain > 0)
        setGain(defaultGain);
    useEchoSuppression_ = defaultEchoSuppression;
    setRate(11);
    fallbackFormat_ = pendingFormat_;
    setRate(8);
    format_.setFormat(uint32_t(pendingFormat_), 0, true, kInitialFrames, kInitialRateKhz);
}

MicrophoneDevice::~MicrophoneDevice()
{
    stopThread();
    capture_.reset();
    releaseEncoders();
}

void MicrophoneDevice::releaseEncoders()
{
    {
        std::lock_guard hold(nellymoserLock_);
        if (nellymoser_)
            Nellymoser::destroyEncoder(&nellymoser_);
    }
    releaseSpeex();
}

void MicrophoneDevice::releaseSpeex()
{
    if (speexEncoder_)
        speex_encoder_destroy(speexEncoder_);
    speexEncoder_ = nullptr;
    if (preprocessor_)
        speex_preprocess_state_destroy(preprocessor_);
    preprocessor_ = nullptr;
    if (speexBits_) {
        speex_bits_destroy(speexBits_);
        codecFree(speexBits_);
    }
    speexBits_ = nullptr;
}

void MicrophoneDevice::setRate(int32_t kHz)
{
    std::lock_guard hold(settingsLock_);
    uint32_t word = kNellymoser44k;
    rate_ = 44;
    if (kHz <= 5)
        word = kNellymoser5k, rate_ = 5;
    else if (kHz <= 8)
        word = kNellymoser8k, rate_ = 8;
    else if (kHz <= 11)
        word = kNellymoser11k, rate_ = 11;
    else if (kHz <= 16)
        word = kNellymoser16k, rate_ = 16;
    else if (kHz <= 22)
        word = kNellymoser22k, rate_ = 22;
    if (codec_ == "speex") {
        rate_ = 16;
        word = kSpeexWord;
    } else if (codec_ == "pcmu" || codec_ == "pcma") {
        rate_ = 8;
        word = codecWord(codec_);
    }
    pendingFormat_ = int32_t(word);
    std::lock_guard encoder(nellymoserLock_);
    if (nellymoser_)
        Nellymoser::destroyEncoder(&nellymoser_);
}

bool MicrophoneDevice::setCodec(const std::string& requested)
{
    const std::string codec = lowered(requested);
    if (codec != "speex" && codec != "nellymoser" && codec != "pcma" && codec != "pcmu")
        return true;
    int32_t rate = 0;
    {
        std::lock_guard hold(settingsLock_);
        if (codec == codec_)
            return false;
        codec_ = codec;
        rate = rate_;
    }
    setRate(rate);
    return false;
}

void MicrophoneDevice::setFramesPerPacket(int32_t frames)
{
    std::lock_guard hold(settingsLock_);
    if (codec_ == "nellymoser")
        return;
    framesPerPacket_ = std::clamp(frames, 1, 8);
    pendingFormat_ = int32_t(codecWord(codec_));
}

void MicrophoneDevice::setEncodeQuality(int32_t quality)
{
    std::lock_guard hold(settingsLock_);
    if (codec_ == "speex")
        encodeQuality_ = std::clamp(quality, 0, 10);
}

void MicrophoneDevice::setNoiseSuppressionLevel(int32_t level)
{
    std::lock_guard hold(settingsLock_);
    if (codec_ == "speex")
        noiseSuppressionLevel_ = level >= 1 ? 0 : level;
}

void MicrophoneDevice::setEnableVAD(int32_t enable)
{
    std::lock_guard hold(settingsLock_);
    if (codec_ == "speex")
        enableVAD_ = enable;
}

void MicrophoneDevice::setSilenceLevel(double level, int32_t timeout)
{
    std::lock_guard hold(settingsLock_);
    silenceLevel_ = std::clamp(level, 0.0, 100.0);
    silenceTimeout_ = timeout == -1 ? 2000 : std::max(timeout, 0);
}

void MicrophoneDevice::setGain(double gain)
{
    std::lock_guard hold(settingsLock_);
    if (gain < 0.001) {
        gain_ = 0;
        gainFactor_ = 0;
        return;
    }
    gain_ = std::min(gain, 100.0);
    gainFactor_ = float(codecPow(10.0, gain_ / 50 - 1));
}

void MicrophoneDevice::setUseEchoSuppression(bool use, bool isExplicit)
{
    std::lock_guard hold(settingsLock_);
    if (isExplicit) {
        useEchoSuppression_ = use;
        echoDefault_ = false;
    } else if (echoDefault_) {
        useEchoSuppression_ = use;
    }
}

bool MicrophoneDevice::silent()
{
    std::lock_guard hold(settingsLock_);
    return silent_;
}

double MicrophoneDevice::silenceLevel()
{
    std::lock_guard hold(settingsLock_);
    return silenceLevel_;
}

int32_t MicrophoneDevice::silenceTimeout()
{
    std::lock_guard hold(settingsLock_);
    return silenceTimeout_;
}

int32_t MicrophoneDevice::rate()
{
    std::lock_guard hold(settingsLock_);
    return rate_;
}

double MicrophoneDevice::gain()
{
    std::lock_guard hold(settingsLock_);
    return gain_;
}

float MicrophoneDevice::gainFactor()
{
    std::lock_guard hold(settingsLock_);
    return gainFactor_;
}

bool MicrophoneDevice::useEchoSuppression()
{
    std::lock_guard hold(settingsLock_);
    return useEchoSuppression_;
}

std::string MicrophoneDevice::codec()
{
    std::lock_guard hold(settingsLock_);
    return codec_;
}

int32_t MicrophoneDevice::framesPerPacket()
{
    std::lock_guard hold(settingsLock_);
    return framesPerPacket_;
}

int32_t MicrophoneDevice::encodeQuality()
{
    std::lock_guard hold(settingsLock_);
    return encodeQuality_;
}

int32_t MicrophoneDevice::noiseSuppressionLevel()
{
    std::lock_guard hold(settingsLock_);
    return noiseSuppressionLevel_;
}

int32_t MicrophoneDevice::enableVAD()
{
    std::lock_guard hold(settingsLock_);
    return enableVAD_;
}

uint32_t MicrophoneDevice::formatWord()
{
    std::lock_guard hold(settingsLock_);
    return format_.format;
}

int32_t MicrophoneDevice::pendingFormat()
{
    std::lock_guard hold(settingsLock_);
    return pendingFormat_;
}

double MicrophoneDevice::activityLevel()
{
    std::lock_guard hold(settingsLock_);
    if (activityMeasure_ < 0)
        return -1;
    const float reference = capture_ ? capture_->referenceLevel() : 0;
    return reference > 0 ? std::min(double(activityMeasure_) * 100 / reference, 100.0) : 0;
}

int32_t MicrophoneDevice::captureSampleRate() const
{
    const uint32_t word = format_.format;
    if (soundformat::codec(word) == soundformat::kSpeex)
        return rate_ < 9 ? 8000 : 16000;
    return soundformat::codecRate(word);
}

void MicrophoneDevice::attach(MicrophoneListener* listener)
{
    std::lock_guard hold(instanceLock_);
    listeners_.push_front(listener);
}

void MicrophoneDevice::detach(MicrophoneListener* listener)
{
    std::lock_guard hold(instanceLock_);
    listeners_.remove(listener);
}

void MicrophoneDevice::updateCapture(bool leaving)
{
    int32_t targets = 0;
    bool sampleInterest = false;
    {
        std::lock_guard hold(instanceLock_);
        for (MicrophoneListener* listener : listeners_) {
            targets += listener->targetCount();
            sampleInterest = sampleInterest || listener->wantsSampleData();
        }
    }
    if (sampleInterest != wantsSampleData_) {
        wantsSampleData_ = sampleInterest;
        std::lock_guard hold(sampleDataLock_);
        sampleData_.clear();
    }
    const int32_t counts = targets + (sampleInterest ? 1 : 0);
    const bool nobody = leaving ? counts < 2 : counts == 0;
    if (nobody) {
        stopThread();
    } else if (!threadRunning_) {
        if (thread_.joinable())
            thread_.join();
        stopRequested_ = false;
        threadRunning_ = true;
        thread_ = std::thread([this] {
            captureLoop();
            threadRunning_ = false;
        });
    }
}

void MicrophoneDevice::stopThread()
{
    if (!thread_.joinable())
        return;
    stopRequested_ = true;
    // Polled in steps of the host clock: on a stepped clock the wait is what lets the capture
    // thread's own wait end.
    for (int32_t waited = 0; threadRunning_ && waited < kStopWaitMs; waited += kPollMs)
        platform::host::Clock::current().sleepFor(uint64_t(kPollMs) * 1000000);
    thread_.join();
}

bool MicrophoneDevice::startCapture()
{
    if (!capture_)
        capture_.reset(platform_.makeCapture(*this));
    if (!capture_)
        return false;
    const int32_t bytes = format_.sampleCount * soundformat::bytesPerFrame(format_.format);
    captureBuffer_.assign(size_t(std::max(bytes, 2) + 1) / 2, 0);
    if (bytes <= 0 || !capture_->start(bytes)) {
        capture_->stop();
        capture_.reset();
        captureBuffer_.clear();
        return false;
    }
    const uint32_t codec = soundformat::codec(format_.format);
    if (codec == soundformat::kNellymoser16k)
        rate_ = 16;
    else if (codec == soundformat::kNellymoser8k || codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw)
        rate_ = 8;
    else if (codec == soundformat::kSpeex)
        rate_ = rate_ < 9 ? 8 : 16;
    else
        rate_ = soundformat::rate(format_.format) / 1000;
    return true;
}

bool MicrophoneDevice::configure()
{
    std::lock_guard hold(settingsLock_);
    if (pendingFormat_ >= 0)
        format_.setFormat(uint32_t(pendingFormat_), 0, true, framesPerPacket_, rate_);
    bool started = startCapture();
    if (started) {
        if (pendingFormat_ >= 0)
            fallbackFormat_ = pendingFormat_;
    } else {
        format_.setFormat(uint32_t(fallbackFormat_), 0, true, framesPerPacket_, rate_);
        started = startCapture();
    }
    pendingFormat_ = -1;
    return started;
}

void MicrophoneDevice::stopCapture()
{
    if (capture_)
        capture_->stop();
    capture_.reset();
    nextTimestamp_ = timestampBase_ = 0;
    samplesSinceBase_ = 0;
    captureBuffer_.clear();
    std::lock_guard hold(sampleDataLock_);
    sampleData_.clear();
}

void MicrophoneDevice::notifyActivity()
{
    std::lock_guard hold(instanceLock_);
    for (MicrophoneListener* listener : listeners_)
        listener->activityChanged();
}

void MicrophoneDevice::captureLoop()
{
    if (!configure())
        return;
    {
        std::lock_guard hold(settingsLock_);
        silent_ = true;
    }
    bool quiet = false;
    uint32_t quietSince = 0;
    for (;;) {
        bool gotData = false;
        bool flag = false;
        if (!capture_ || !capture_->read(captureBuffer_.data(), gotData, flag))
            break;
        if (!gotData)
            continue;
        std::unique_lock hold(settingsLock_);
        if (pendingFormat_ >= 0) {
            hold.unlock();
            stopCapture();
            if (!configure())
                break;
            continue;
        }
        double echo = 1;
        if (useEchoSuppression_ && ((mix_ && mix_->isOpen()) || !SpeakerManager::shared().allSilent()))
            echo = 0.5;
        const int32_t samples = format_.sampleCount * soundformat::channels(format_.format);
        const float factor = float(echo) * gainFactor_;
        double sum = 0;
        for (int32_t i = 0; i < samples; ++i) {
            const auto scaled = int32_t(factor * float(captureBuffer_[size_t(i)]));
            captureBuffer_[size_t(i)] = int16_t(std::clamp(scaled, -32768, 32767));
            sum += std::abs(captureBuffer_[size_t(i)]);
        }
        const double mean = samples > 0 ? sum / samples : 0;
        activityMeasure_ = float(mean / echo);

        const uint32_t now = player::getTickMs();
        const uint32_t first = std::max(nextTimestamp_, now);
        nextTimestamp_ = first;
        const int32_t rate = captureSampleRate();
        if (timestampBase_ != 0) {
            const uint32_t expected = timestampBase_ + uint32_t(int64_t(samplesSinceBase_) * 1000 / rate);
            if (first < expected) {
                nextTimestamp_ = expected;
            } else {
                timestampBase_ = first;
                samplesSinceBase_ = 0;
            }
        } else {
            timestampBase_ = first;
            samplesSinceBase_ = 0;
        }
        samplesSinceBase_ += format_.sampleCount;

        const float reference = capture_->referenceLevel();
        bool becameSilent = false;
        bool becameActive = false;
        if (mean >= silenceLevel_ * reference / 100) {
            becameActive = silent_;
            silent_ = false;
            quiet = false;
        } else if (!silent_) {
            if (!quiet) {
                quiet = true;
                quietSince = now;
            }
            if (now - quietSince >= uint32_t(silenceTimeout_)) {
                silent_ = true;
                becameSilent = true;
            }
        }
        const bool isSilent = silent_;
        const uint32_t timestamp = nextTimestamp_;
        hold.unlock();

        if (becameActive || becameSilent)
            notifyActivity();
        if (becameSilent) {
            // Receivers see the pause as an empty audio message.
            if (StreamMessage* pause = StreamMessage::create(0))
                deliver(pause, timestamp);
        }
        appendSampleData(isSilent, captureBuffer_.data(), samples * 2);
        if (isSilent)
            timestampBase_ = 0;
        else
            encodeAndSend(timestamp);
    }
    stopCapture();
    // The encoders are codec memory, which goes with the heap when the runtime ends, while the
    // device stays in the process's list: they go with the capture and come back with the next.
    releaseEncoders();
    std::lock_guard hold(settingsLock_);
    activityMeasure_ = -1;
}

void MicrophoneDevice::appendSampleData(bool isSilent, const int16_t* samples, int32_t bytes)
{
    if (!wantsSampleData_)
        return;
    std::lock_guard hold(sampleDataLock_);
    sampleDataTotal_ += format_.sampleCount;
    if (isSilent)
        return;
    const size_t count = size_t(bytes) / 2;
    // Capacity grows by doubling; past about 2 MB a packet that does not fit is dropped.
    if (sampleData_.capacity() == 0)
        sampleData_.reserve(count * 2);
    if (sampleData_.size() + count > sampleData_.capacity()) {
        if (sampleData_.capacity() * 2 > size_t(kSampleDataCap))
            return;
        size_t capacity = sampleData_.capacity();
        while (capacity < sampleData_.size() + count)
            capacity *= 2;
        sampleData_.reserve(capacity);
    }
    sampleData_.insert(sampleData_.end(), samples, samples + count);
}

void MicrophoneDevice::takeSampleData(std::vector<int16_t>& samples, int64_t& total)
{
    std::lock_guard hold(sampleDataLock_);
    samples.swap(sampleData_);
    sampleData_.clear();
    total = sampleDataTotal_;
}

bool MicrophoneDevice::encodeSpeex(StreamMessage& message, int32_t frames)
{
    const int32_t wantedRate = rate_ * 1000;
    if (!speexEncoder_ || speexRate_ != wantedRate) {
        releaseSpeex();
        speexEncoder_ = speex_encoder_init(rate_ == 8 ? &speex_nb_mode : &speex_wb_mode);
        if (!speexEncoder_)
            return false;
        speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &encodeQuality_);
        speex_encoder_ctl(speexEncoder_, SPEEX_GET_FRAME_SIZE, &speexFrameSize_);
        speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &speexRate_);
        speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &enableVAD_);
        preprocessor_ = speex_preprocess_state_init(speexFrameSize_, speexRate_);
        int on = 1;
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        speexBits_ = static_cast<SpeexBits*>(codecAllocate(sizeof(SpeexBits)));
        if (!speexBits_) {
            releaseSpeex();
            return false;
        }
        speex_bits_init(speexBits_);
    }
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &encodeQuality_);
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &enableVAD_);
    speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseSuppressionLevel_);
    speex_bits_reset(speexBits_);
    for (int32_t frame = 0; frame < frames; ++frame) {
        int16_t* samples = captureBuffer_.data() + size_t(frame) * size_t(speexFrameSize_);
        if (size_t(frame + 1) * size_t(speexFrameSize_) > captureBuffer_.size())
            break;
        if (noiseSuppressionLevel_ < 0)
            speex_preprocess_run(preprocessor_, samples);
        double energy = 0;
        for (int32_t i = 0; i < speexFrameSize_; ++i)
            energy += double(samples[i]) * samples[i];
        if (energy / speexFrameSize_ < kDigitalSilence)
            std::memcpy(samples, comfortNoise_, size_t(std::min(speexFrameSize_, 320)) * 2);
        speex_encode_int(speexEncoder_, samples, speexBits_);
    }
    const int32_t bytes = speex_bits_nbytes(speexBits_);
    if (!message.resizePayload(1 + bytes))
        return false;
    message.payload()[0] = uint8_t(format_.format);
    speex_bits_write(speexBits_, reinterpret_cast<char*>(message.payload() + 1), bytes);
    return true;
}

void MicrophoneDevice::encodeAndSend(uint32_t timestamp)
{
    StreamMessage* message = StreamMessage::create(0);
    if (!message)
        return;
    std::unique_lock hold(settingsLock_);
    const uint32_t word = format_.format;
    const uint32_t codec = soundformat::codec(word);
    const int32_t samples = format_.sampleCount;
    bool send = false;
    if (codec == soundformat::kNellymoser16k || codec == soundformat::kNellymoser8k || codec == soundformat::kNellymoser) {
        std::lock_guard encoder(nellymoserLock_);
        if (!nellymoser_)
            Nellymoser::createEncoder(&nellymoser_);
        const int32_t blocks = samples / Nellymoser::kBlockSamples;
        if (nellymoser_ && message->resizePayload(1 + samples * 2 / 8)) {
            message->payload()[0] = uint8_t(word);
            for (int32_t block = 0; block < blocks; ++block) {
                Nellymoser::Request request;
                request.samples = captureBuffer_.data() + size_t(block) * Nellymoser::kBlockSamples;
                request.data = message->payload() + 1 + block * Nellymoser::kBlockBytes;
                request.dataSize = Nellymoser::kBlockBytes;
                Nellymoser::encode(nellymoser_, &request);
            }
            send = true;
        }
    } else if ((codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw) && pendingFormat_ < 0) {
        const int32_t count = framesPerPacket_ * 80;
        if (message->resizePayload(1 + count)) {
            message->payload()[0] = uint8_t(word);
            for (int32_t i = 0; i < count && size_t(i) < captureBuffer_.size(); ++i) {
                const int16_t sample = captureBuffer_[size_t(i)];
                message->payload()[1 + i] = codec == soundformat::kG711Alaw ? G711::encodeAlaw(sample) : G711::encodeUlaw(sample);
            }
            send = true;
        }
    } else if (codec == soundformat::kSpeex && pendingFormat_ < 0) {
        send = encodeSpeex(*message, framesPerPacket_);
    }
    hold.unlock();
    if (!send) {
        message->release();
        return;
    }
    deliver(message, timestamp);
}

void MicrophoneDevice::deliver(StreamMessage* message, uint32_t timestamp)
{
    std::lock_guard hold(instanceLock_);
    MicrophoneListener* last = nullptr;
    for (MicrophoneListener* listener : listeners_) {
        if (listener->targetCount() <= 0)
            continue;
        if (last) {
            if (StreamMessage* copy = message->copy())
                last->deliver(copy, timestamp);
        }
        last = listener;
    }
    if (last)
        last->deliver(message, timestamp);
    else
        message->release();
}

MicrophoneManager::~MicrophoneManager() = default;

std::vector<std::unique_ptr<MicrophoneDevice>> MicrophoneManager::refresh(double defaultGain, bool defaultEchoSuppression)
{
    std::lock_guard hold(lock_);
    std::list<std::unique_ptr<MicrophoneDevice>> old;
    old.swap(devices_);
    refreshed_ = true;
    const int32_t count = platform_.count();
    for (int32_t index = 0; index < count; ++index) {
        auto fresh = std::make_unique<MicrophoneDevice>(platform_, index, defaultGain, defaultEchoSuppression, mix_);
        auto same = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<MicrophoneDevice>& device) {
            return device->index() != -1 && device->name() == fresh->name();
        });
        if (same != old.end()) {
            (*same)->setIndex(index);
            devices_.push_back(std::move(*same));
            old.erase(same);
        } else {
            devices_.push_back(std::move(fresh));
        }
    }
    std::vector<std::unique_ptr<MicrophoneDevice>> gone;
    for (auto& device : old)
        gone.push_back(std::move(device));
    return gone;
}

void MicrophoneManager::keep(std::unique_ptr<MicrophoneDevice> device)
{
    std::lock_guard hold(lock_);
    device->setIndex(-1);
    devices_.push_back(std::move(device));
}

MicrophoneDevice* MicrophoneManager::find(int32_t index)
{
    std::lock_guard hold(lock_);
    for (auto& device : devices_) {
        if (device->index() == index)
            return device.get();
    }
    return nullptr;
}

MicrophoneDevice* MicrophoneManager::findOrCreate(int32_t index, double defaultGain, bool defaultEchoSuppression)
{
    if (MicrophoneDevice* device = find(index))
        return device;
    std::lock_guard hold(lock_);
    devices_.push_front(std::make_unique<MicrophoneDevice>(platform_, index, defaultGain, defaultEchoSuppression, mix_));
    return devices_.front().get();
}

} // namespace media
