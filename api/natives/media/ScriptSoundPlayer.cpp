#include "api/natives/media/ScriptSoundPlayer.h"

#include "api/natives/media/SampleDataDecoder.h"
#include "api/natives/media/SoundChannelObject.h"

#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundMix.h"
#include "player/ScopedLock.h"

#include <algorithm>

namespace api {

ScriptSoundPlayer::ScriptSoundPlayer(media::SoundMix& mixer) : mixer_(mixer) {}

ScriptSoundPlayer::~ScriptSoundPlayer()
{
    mixer_.stopPlayer(this);
    mixer_.removeStopped();
    for (media::CSoundChannel* channel : take(sampleRequests_))
        channel->release();
    for (media::CSoundChannel* channel : take(completions_))
        channel->release();
}

std::unique_ptr<media::SoundDecoder> ScriptSoundPlayer::createSoundDecoder(uint32_t codecId)
{
    if (codecId == media::soundformat::kDynamicSource)
        return std::make_unique<SampleDataDecoder>();
    return SoundPlayer::createSoundDecoder(codecId);
}

void ScriptSoundPlayer::queueCompletion(media::CSoundChannel* channel)
{
    std::lock_guard hold(lock_);
    completions_.push_back(channel);
}

void ScriptSoundPlayer::requestSamples(media::CSoundChannel* channel)
{
    std::lock_guard hold(lock_);
    if (std::find(sampleRequests_.begin(), sampleRequests_.end(), channel) != sampleRequests_.end())
        return;
    channel->addRef();
    sampleRequests_.push_back(channel);
}

media::SoundXform ScriptSoundPlayer::soundTransform() const
{
    std::lock_guard hold(lock_);
    return transform_;
}

void ScriptSoundPlayer::setSoundTransform(const media::SoundXform& transform)
{
    std::lock_guard hold(lock_);
    transform_ = transform;
}

void ScriptSoundPlayer::movieUnloaded(const void* movie)
{
    // The script channels let go of their engine channels, so they read as stopped and are no
    // longer kept alive for a completion that will not come.
    std::vector<SoundChannelObject*> stopping;
    {
        player::ScopedLock hold(mixer_.soundLock());
        for (media::CSoundChannel* channel = mixer_.channels(); channel; channel = channel->next) {
            const bool ofMovie = channel->movie == movie || (channel->descriptor && channel->descriptor->ownerKey == movie);
            if (channel->player == this && channel->scriptChannel && ofMovie)
                stopping.push_back(static_cast<SoundChannelObject*>(channel->scriptChannel));
        }
    }
    for (SoundChannelObject* channel : stopping)
        channel->stop();
}

std::vector<media::CSoundChannel*> ScriptSoundPlayer::take(std::vector<media::CSoundChannel*>& list)
{
    std::lock_guard hold(lock_);
    std::vector<media::CSoundChannel*> taken;
    taken.swap(list);
    return taken;
}

void ScriptSoundPlayer::service()
{
    // Finished channels leave the mixer's list here and come back through queueCompletion.
    mixer_.removeStopped();
    mixer_.prepareStarts(this);
    // Listeners run script, which may stop channels: each request holds its channel until done.
    for (media::CSoundChannel* channel : take(sampleRequests_)) {
        SoundChannelObject::pumpSamples(channel, mixer_);
        channel->release();
    }
    for (media::CSoundChannel* channel : take(completions_))
        SoundChannelObject::completed(channel);
}

} // namespace api
