#include "api/natives/media/SoundChannelObject.h"

#include "api/natives/media/SampleDataDecoder.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundChannelClass.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"

#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundMix.h"
#include "player/ScopedLock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

namespace api {

namespace {

SampleDataDecoder* sampleDataDecoderOf(media::CSoundChannel* channel)
{
    const media::SoundData* sound = channel->descriptor;
    if (!sound || media::soundformat::codec(sound->format) != media::soundformat::kDynamicSource)
        return nullptr;
    return static_cast<SampleDataDecoder*>(channel->decoder.get());
}

SoundChannelClass* channelClassOf(player::PlayerToplevel* toplevel)
{
    return static_cast<SoundChannelClass*>(SoundScript::requireClass(toplevel, "skellan.media.SoundChannel"));
}

} // namespace

SoundChannelObject::SoundChannelObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

SoundChannelObject::~SoundChannelObject()
{
    if (channel_) {
        if (SampleDataDecoder* decoder = sampleDataDecoderOf(channel_))
            decoder->markDone();
        if (media::SoundMix* mixer = channel_->mixer) {
            player::ScopedLock hold(mixer->soundLock());
            mixer->stopChannel(channel_);
            mixer->removeStopped();
        }
        channel_->scriptChannel = nullptr;
        channel_->release();
        channel_ = nullptr;
    }
    gc::RCObject::clearSlot(&sound_);
}

bool SoundChannelObject::start(SoundObject* sound, int32_t loops, double startTime)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    SoundHost* host = SoundScript::host(toplevel);
    media::SoundMix* mixer = host ? host->mixer() : nullptr;
    if (!mixer)
        return false;
    gc::GC::writeBarrierRC(collector(), this, &sound_, sound);
    auto* channel = new media::CSoundChannel(&host->soundPlayer());
    channel->addRef();
    channel_ = channel;
    channel->descriptor = &sound->descriptor();
    channel->scriptChannel = this;
    channel->spectrumOwner = sound->securityContext();
    channel->securityContext = sound->securityContext();
    channel->movie = sound->movie();
    channel->startPending = sound->streaming() ? 1 : 0;
    channel->loopCount = loops;
    channel->inPoint = int32_t(startTime * 44.1);
    if (!mixer->addChannel(channel, SoundScript::contentVersion(toplevel))) {
        detach();
        return false;
    }
    channelClassOf(toplevel)->keepPlaying(this);
    return true;
}

void SoundChannelObject::detach()
{
    media::CSoundChannel* channel = channel_;
    if (!channel)
        return;
    if (SampleDataDecoder* decoder = sampleDataDecoderOf(channel))
        decoder->markDone();
    if (media::SoundMix* mixer = channel->mixer) {
        player::ScopedLock hold(mixer->soundLock());
        mixer->stopChannel(channel);
        mixer->removeStopped();
    }
    channel->scriptChannel = nullptr;
    channel_ = nullptr;
    channel->release();
    gc::GC::writeBarrierRC(collector(), this, &sound_, nullptr);
    channelClassOf(playerToplevel())->forget(this);
}

double SoundChannelObject::get_position()
{
    if (channel_)
        lastPosition_ = (channel_->framesPlayed + channel_->inPoint) / 44.1;
    return lastPosition_;
}

vm::VMObject* SoundChannelObject::get_soundTransform()
{
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(playerToplevel(), "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    if (channel_ && channel_->channelTransform)
        xform_ = *channel_->channelTransform;
    transform->setValues(SoundTransformValues::fromXform(xform_));
    return transform;
}

void SoundChannelObject::set_soundTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "soundChannel");
    xform_ = static_cast<SoundTransformObject*>(transform)->values().toXform();
    if (channel_)
        channel_->setTransform(xform_);
}

void SoundChannelObject::stop()
{
    detach();
}

double SoundChannelObject::peak(bool left)
{
    if (!channel_)
        return 0;
    channel_->peaksWanted = 1;
    return (left ? channel_->leftPeak : channel_->rightPeak) / 65536.0;
}

double SoundChannelObject::get_leftPeak()
{
    return peak(true);
}

double SoundChannelObject::get_rightPeak()
{
    return peak(false);
}

display::ScriptPlayer* SoundChannelObject::soundMovie() const
{
    return sound_ ? sound_->movie() : nullptr;
}

void SoundChannelObject::pumpSamples(media::CSoundChannel* channel, media::SoundMix& mixer)
{
    auto* object = static_cast<SoundChannelObject*>(channel->scriptChannel);
    SampleDataDecoder* decoder = sampleDataDecoderOf(channel);
    if (!object || object->channel_ != channel || !decoder || decoder->done())
        return;
    SoundObject* sound = object->sound_;
    vm::ByteArrayObject* buffer = sound ? sound->sampleDataBuffer() : nullptr;
    if (!buffer)
        return;
    player::PlayerToplevel* toplevel = object->playerToplevel();
    player::PlayerQvmCore* core = object->playerCore();
    const int32_t queueFrames = mixer.framesPerMixBuffer() * mixer.mixBufferCount();
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::ClassClosure* eventClass = SoundScript::requireClass(toplevel, "skellan.events.SampleDataEvent");
        while (decoder->wantsMore()) {
            vm::ByteArray& bytes = buffer->bytes();
            bytes.setPosition(0);
            vm::Atom argv[] = {eventClass->toAtom(), core->internStringLatin1("sampleData")->toAtom(), vm::kFalseAtom,
                               vm::kFalseAtom, core->doubleToAtom(double(decoder->positionTotal())), buffer->toAtom()};
            auto* event = static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(5, argv)));
            sound->dispatchEventFunction(event);
            // A listener that stopped the channel ends the pump.
            if (object->sound_ != sound)
                break;
            const uint32_t written = bytes.position();
            const SampleDataDecoder::Delivery delivery = SampleDataDecoder::classify(written, bytes.length());
            if (delivery == SampleDataDecoder::Delivery::kInvalid) {
                decoder->markDone();
                toplevel->throwRangeError(2004);
            }
            if (delivery == SampleDataDecoder::Delivery::kNothing) {
                decoder->markDone();
                break;
            }
            decoder->append(bytes.data(), written / 8, buffer->bytes().endian == vm::DataIOBase::kBigEndian, queueFrames);
            sound->clearBuffering();
            if (delivery == SampleDataDecoder::Delivery::kLast) {
                decoder->markDone();
                break;
            }
        }
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* exception = core->currentException;
        if (exception && exception->isUncatchable())
            core->throwException(exception);
        core->reportUncaughtError(exception, toplevel);
    }
}

void SoundChannelObject::completed(media::CSoundChannel* channel)
{
    auto* object = static_cast<SoundChannelObject*>(channel->scriptChannel);
    if (object && object->channel_ == channel) {
        object->lastPosition_ = (channel->framesPlayed + channel->inPoint) / 44.1;
        // The channel leaves the class's list only after its listeners ran.
        object->channel_ = nullptr;
        channel->scriptChannel = nullptr;
        channel->release();
        object->dispatchSimpleEvent(object->core()->internStringLatin1("soundComplete"), false, false);
        gc::GC::writeBarrierRC(object->collector(), object, &object->sound_, nullptr);
        channelClassOf(object->playerToplevel())->forget(object);
    }
    channel->release();
}

} // namespace api
