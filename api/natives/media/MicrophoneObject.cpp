#include "api/natives/media/MicrophoneObject.h"

#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"

#include "diagnostics/SettingsManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr const char* kSampleData = "sampleData";

// The value a getter answers: read from the device, or the type's zero without an instance.
template <typename Read>
auto readDevice(MicrophoneInstance* instance, Read read) -> decltype(read(instance->device()))
{
    return instance ? read(instance->device()) : decltype(read(instance->device())) {};
}

} // namespace

MicrophoneObject::MicrophoneObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

MicrophoneObject::~MicrophoneObject()
{
    gc::RCObject::clearSlot(&sampleData_);
}

double MicrophoneObject::get_gain()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.gain(); });
}

void MicrophoneObject::set_gain(double gain)
{
    if (instance_)
        instance_->device().setGain(gain);
}

int32_t MicrophoneObject::get_rate()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.rate(); });
}

void MicrophoneObject::set_rate(int32_t rate)
{
    if (instance_)
        instance_->device().setRate(rate);
}

vm::String* MicrophoneObject::get_codec()
{
    return instance_ ? SoundScript::string(playerToplevel(), instance_->device().codec()) : nullptr;
}

void MicrophoneObject::set_codec(vm::String* codec)
{
    playerToplevel()->checkNullArgument(codec, "codecString");
    if (!instance_ || !instance_->device().setCodec(SoundScript::utf8(codec)))
        return;
    vm::VMCore* core = this->core();
    dispatchErrorEvent(core->internConstantString("error"), false, false, core->internConstantString("The codec string was unknown."), 0);
}

int32_t MicrophoneObject::get_framesPerPacket()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.framesPerPacket(); });
}

void MicrophoneObject::set_framesPerPacket(int32_t frames)
{
    if (instance_)
        instance_->device().setFramesPerPacket(frames);
}

int32_t MicrophoneObject::get_encodeQuality()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.encodeQuality(); });
}

void MicrophoneObject::set_encodeQuality(int32_t quality)
{
    if (instance_)
        instance_->device().setEncodeQuality(quality);
}

int32_t MicrophoneObject::get_noiseSuppressionLevel()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.noiseSuppressionLevel(); });
}

void MicrophoneObject::set_noiseSuppressionLevel(int32_t level)
{
    if (instance_)
        instance_->device().setNoiseSuppressionLevel(level);
}

bool MicrophoneObject::get_enableVAD()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.enableVAD() == 1; });
}

void MicrophoneObject::set_enableVAD(bool enable)
{
    if (instance_)
        instance_->device().setEnableVAD(enable ? 1 : 0);
}

void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout)
{
    if (instance_)
        instance_->device().setSilenceLevel(silenceLevel, timeout);
}

double MicrophoneObject::get_silenceLevel()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.silenceLevel(); });
}

int32_t MicrophoneObject::get_silenceTimeout()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.silenceTimeout(); });
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression)
{
    if (instance_)
        instance_->device().setUseEchoSuppression(useEchoSuppression, true);
}

bool MicrophoneObject::get_useEchoSuppression()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.useEchoSuppression(); });
}

double MicrophoneObject::get_activityLevel()
{
    if (!instance_)
        return 0;
    return get_muted() ? -1 : instance_->device().activityLevel();
}

bool MicrophoneObject::get_muted()
{
    return instance_ && playerCore()->player().settings().deviceAccessDenied() != 0;
}

int32_t MicrophoneObject::get_index()
{
    return readDevice(instance_, [](media::MicrophoneDevice& device) { return device.index(); });
}

vm::String* MicrophoneObject::get_name()
{
    return instance_ ? SoundScript::string(playerToplevel(), instance_->device().name()) : nullptr;
}

vm::VMObject* MicrophoneObject::get_soundTransform()
{
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(playerToplevel(), "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    if (instance_)
        transform->setValues(SoundTransformValues::fromXform(instance_->soundTransform()));
    return transform;
}

void MicrophoneObject::set_soundTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "sndTransform");
    if (instance_)
        instance_->setSoundTransform(static_cast<SoundTransformObject*>(transform)->values().toXform());
}

void MicrophoneObject::setLoopBack(bool state)
{
    if (!instance_)
        return;
    display::ScriptPlayer* movie = playerToplevel()->currentMovie();
    if (!state) {
        instance_->removeLoopback(movie);
        return;
    }
    SoundHost* host = SoundScript::host(playerToplevel());
    instance_->addLoopback(movie, host ? &host->soundPlayer() : nullptr);
}

bool MicrophoneObject::hasSampleDataListener()
{
    return hasEventListener(core()->internConstantString(kSampleData));
}

vm::ByteArrayObject* MicrophoneObject::sampleDataArray()
{
    if (!sampleData_) {
        auto* byteArrays = static_cast<vm::ByteArrayClass*>(toplevel()->getClass(vm::kClassByteArray));
        gc::GC::writeBarrierRC(collector(), this, &sampleData_, byteArrays->newByteArray());
    }
    return sampleData_;
}

void MicrophoneObject::sampleDeliveryChanged(vm::String* type)
{
    if (type && type->equalsLatin1(kSampleData) && instance_)
        instance_->sampleListenersChanged();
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
