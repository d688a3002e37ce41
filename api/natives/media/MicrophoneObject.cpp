#include "api/natives/media/MicrophoneObject.h"

#include "api/natives/media/MicrophoneClass.h"
#include "api/natives/media/MicrophoneDirectory.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace api {

namespace {

constexpr const char* kSampleData = "sampleData";

template <typename Read>
auto readSettings(const std::shared_ptr<NativeMicrophone>& microphone, Read read) -> decltype(read(microphone->settings))
{
    return microphone ? read(microphone->settings) : decltype(read(microphone->settings)) {};
}

} // namespace

MicrophoneObject::MicrophoneObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

MicrophoneObject::~MicrophoneObject() = default;

double MicrophoneObject::get_gain()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.gain; });
}

void MicrophoneObject::set_gain(double gain)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setGain(gain);
}

int32_t MicrophoneObject::get_rate()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.rate; });
}

void MicrophoneObject::set_rate(int32_t rate)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setRate(rate);
}

vm::String* MicrophoneObject::get_codec()
{
    std::shared_ptr<NativeMicrophone> device = microphone();
    return device ? SoundScript::string(playerToplevel(), device->settings.codec) : nullptr;
}

void MicrophoneObject::set_codec(vm::String* codec)
{
    playerToplevel()->checkNullArgument(codec, "codecString");
    std::shared_ptr<NativeMicrophone> device = microphone();
    if (!device || device->settings.setCodec(SoundScript::utf8(codec)))
        return;
    vm::VMCore* core = this->core();
    dispatchErrorEvent(core->internConstantString("error"), false, false, core->internConstantString("The codec string was unknown."), 0);
}

int32_t MicrophoneObject::get_framesPerPacket()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.framesPerPacket; });
}

void MicrophoneObject::set_framesPerPacket(int32_t frames)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setFramesPerPacket(frames);
}

int32_t MicrophoneObject::get_encodeQuality()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.encodeQuality; });
}

void MicrophoneObject::set_encodeQuality(int32_t quality)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setEncodeQuality(quality);
}

int32_t MicrophoneObject::get_noiseSuppressionLevel()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.noiseSuppressionLevel; });
}

void MicrophoneObject::set_noiseSuppressionLevel(int32_t level)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setNoiseSuppressionLevel(level);
}

bool MicrophoneObject::get_enableVAD()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.enableVAD == 1; });
}

void MicrophoneObject::set_enableVAD(bool enable)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setEnableVAD(enable);
}

void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->settings.setSilenceLevel(silenceLevel, timeout);
}

double MicrophoneObject::get_silenceLevel()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.silenceLevel; });
}

int32_t MicrophoneObject::get_silenceTimeout()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.silenceTimeout; });
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression)
{
    if (std::shared_ptr<NativeMicrophone> device = microphone()) {
        device->settings.useEchoSuppression = useEchoSuppression;
        device->settings.echoSetByScript = true;
    }
}

bool MicrophoneObject::get_useEchoSuppression()
{
    return readSettings(microphone(), [](const MicrophoneSettings& settings) { return settings.useEchoSuppression; });
}

double MicrophoneObject::get_activityLevel()
{
    std::shared_ptr<NativeMicrophone> device = microphone();
    if (!device)
        return 0;
    return get_muted() ? -1 : device->device->activity();
}

bool MicrophoneObject::get_muted()
{
    if (!microphone())
        return false;
    auto* microphones = static_cast<MicrophoneClass*>(SoundScript::requireClass(playerToplevel(), "skellan.media.Microphone"));
    return microphones->directory().recordPermissionDenied();
}

int32_t MicrophoneObject::get_index()
{
    std::shared_ptr<NativeMicrophone> device = microphone();
    return device ? device->index : 0;
}

vm::String* MicrophoneObject::get_name()
{
    std::shared_ptr<NativeMicrophone> device = microphone();
    return device ? SoundScript::string(playerToplevel(), device->device->name()) : nullptr;
}

vm::VMObject* MicrophoneObject::get_soundTransform()
{
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(playerToplevel(), "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        transform->setValues(device->playback);
    return transform;
}

void MicrophoneObject::set_soundTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "sndTransform");
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->playback = static_cast<SoundTransformObject*>(transform)->values();
}

void MicrophoneObject::setLoopBack(bool state)
{
    std::shared_ptr<NativeMicrophone> device = microphone();
    if (!device)
        return;
    display::ScriptPlayer* movie = playerToplevel()->currentMovie();
    if (state)
        device->linkLoopback(movie);
    else if (device->loopbackMovie == movie)
        device->linkLoopback(nullptr);
}

void MicrophoneObject::sampleDeliveryChanged(vm::String* type)
{
    if (!type || !type->equalsLatin1(kSampleData))
        return;
    if (std::shared_ptr<NativeMicrophone> device = microphone())
        device->device->deliverSamples(hasEventListener(type));
}

void MicrophoneObject::listenerAdded(vm::String* type)
{
    sampleDeliveryChanged(type);
}

void MicrophoneObject::listenerRemoved(vm::String* type)
{
    sampleDeliveryChanged(type);
}

} // namespace api
