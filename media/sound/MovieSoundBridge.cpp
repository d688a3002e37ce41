#include "media/sound/MovieSoundBridge.h"

#include "display/MovieRecords.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/SObject.h"
#include "display/ScriptThread.h"
#include "display/StreamSoundState.h"
#include "display/SwfReader.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "player/ScopedLock.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace media {

namespace {

SoundXform ownTransform(const display::ScriptThread& timeline)
{
    const display::StreamSoundState* state = timeline.existingStreamSoundState();
    if (!state)
        return {};
    const display::StreamSoundTransform& own = state->transform;
    return SoundXform {own.volume, own.leftToLeft, own.rightToLeft, own.leftToRight, own.rightToRight};
}

} // namespace

SoundXform transformOfTimelineChain(const display::ScriptThread& timeline)
{
    SoundXform combined = ownTransform(timeline);
    const display::SObject* node = timeline.displayObject();
    for (node = node ? node->parent : nullptr; node; node = node->parent) {
        if (node->timeline)
            combined = SoundXform::concat(combined, ownTransform(*node->timeline));
    }
    return combined;
}

struct MovieSoundBridge::DefinedSound
{
    SoundData descriptor;
    std::vector<uint8_t> bytes;
    std::string name;
};

struct MovieSoundBridge::Stream
{
    struct Block
    {
        std::vector<uint8_t> bytes;
        int32_t sampleCount = 0;
        int32_t discardSamples = 0;
        bool restart = false;
    };

    SoundData descriptor;
    CSoundChannel* channel = nullptr;
    display::ScriptThread* timeline = nullptr;
    // Copied blocks the mixer has not taken yet, and taken ones whose bytes the decoder may
    // still read (the one playing and, for MP3, a frame cut by the block's end).
    std::deque<Block> pending;
    std::deque<Block> taken;
    bool ended = false;

    int64_t framesQueued() const
    {
        int64_t frames = 0;
        for (const Block& block : pending)
            frames += block.sampleCount;
        return frames << soundformat::rateShift(descriptor.format);
    }
};

MovieSoundBridge::MovieSoundBridge(SoundMix& mixer) : mixer_(mixer) {}

MovieSoundBridge::~MovieSoundBridge()
{
    while (!streams_.empty())
        closeStream(streams_.begin()->first);
    mixer_.stopPlayer(this);
    for (const auto& [key, held] : objectChannels_)
        held.channel->release();
}

void MovieSoundBridge::defineSound(display::SCharacter* sound)
{
    const display::ScriptPlayer* movie = sound->movie;
    if (!movie || !sound->data.present())
        return;
    const display::SwfReader& reader = movie->reader();
    if (!reader.data() || sound->data.position < 0
        || int64_t(sound->data.position) + sound->data.length > reader.bufferLength())
        return;
    auto defined = std::make_shared<DefinedSound>();
    const uint8_t* start = reader.data() + sound->data.position;
    defined->bytes.assign(start, start + sound->data.length);
    defined->name = sound->exportName;
    SoundData& descriptor = defined->descriptor;
    descriptor.format = sound->soundFormat;
    descriptor.ownerKey = movie;
    descriptor.sampleCount = int32_t(std::min<uint32_t>(sound->soundSampleCount, INT32_MAX));
    descriptor.seekSamples = soundformat::codec(descriptor.format) == soundformat::kMp3 ? sound->soundLatencySeek : 0;
    descriptor.data = defined->bytes.data();
    descriptor.length = int32_t(defined->bytes.size());
    descriptor.clampSampleCount();

    auto& slot = sounds_[{movie, sound->id}];
    if (slot)
        mixer_.stopDescriptor(&slot->descriptor);
    slot = std::move(defined);
}

std::shared_ptr<const SoundData> MovieSoundBridge::definedSound(const display::ScriptPlayer* movie, uint16_t id) const
{
    auto found = sounds_.find({movie, id});
    if (found == sounds_.end())
        return nullptr;
    return std::shared_ptr<const SoundData>(found->second, &found->second->descriptor);
}

void MovieSoundBridge::startSound(display::ScriptPlayer* movie, display::SCharacter* sound, const display::SoundInfo& info)
{
    auto found = sounds_.find({sound->movie, sound->id});
    if (found == sounds_.end())
        return;
    DefinedSound& defined = *found->second;
    // Exports follow their definitions: the name is taken when the sound first plays, and kept
    // while channels point at it.
    if (defined.name.empty())
        defined.name = sound->exportName;
    auto* channel = new CSoundChannel(this);
    channel->addRef();
    channel->descriptor = &defined.descriptor;
    channel->characterName = defined.name.empty() ? nullptr : defined.name.c_str();
    channel->movie = movie;
    channel->syncFlags = info.syncFlags;
    channel->inPoint = int32_t(std::min<uint32_t>(info.inPoint, INT32_MAX));
    channel->outPoint = info.outPoint ? int32_t(std::min<uint32_t>(info.outPoint, INT32_MAX)) : CSoundChannel::kNoOutPoint;
    channel->loopCount = info.loopCount;
    channel->envelopeCount = std::min<int>(info.envelopeCount, CSoundChannel::kMaxEnvelopePoints);
    for (int i = 0; i < channel->envelopeCount; ++i) {
        channel->envelope[i].position = int32_t(std::min<uint32_t>(info.envelope[i].position44, INT32_MAX));
        channel->envelope[i].left = info.envelope[i].leftLevel;
        channel->envelope[i].right = info.envelope[i].rightLevel;
    }
    mixer_.addChannel(channel, movie ? movie->swfVersion() : 0);
    channel->release();
}

bool MovieSoundBridge::startObjectSound(const display::ObjectSoundStart& start)
{
    if (!start.sound)
        return false;
    auto found = sounds_.find({start.sound->movie, start.sound->id});
    if (found == sounds_.end())
        return false;
    DefinedSound& defined = *found->second;
    // Exports follow their definitions: the name is taken when the sound first plays, and kept
    // while channels point at it.
    if (defined.name.empty())
        defined.name = start.sound->exportName;
    auto* channel = new CSoundChannel(this);
    channel->addRef();
    channel->descriptor = &defined.descriptor;
    channel->characterName = defined.name.empty() ? nullptr : defined.name.c_str();
    channel->movie = start.movie;
    channel->securityContext = start.securityContext;
    channel->inPoint = std::max(start.inPoint44, 0);
    channel->loopCount = std::max(start.loops, 1);
    channel->startingTimeline = start.startingTimeline;
    channel->transformTimeline = start.transformTimeline;
    if (start.transformTimeline)
        channel->timelineTransform = transformOfTimelineChain(*start.transformTimeline);
    if (!mixer_.addChannel(channel, start.movie ? start.movie->swfVersion() : 0)) {
        channel->release();
        return false;
    }
    releaseOrphanedObjectSounds();
    if (const std::shared_ptr<const display::ObjectSoundKey> owner = start.owner.lock()) {
        auto [held, added] = objectChannels_.try_emplace(owner.get(), ObjectChannel {start.owner, channel});
        if (!added) {
            held->second.channel->release();
            held->second = {start.owner, channel};
        }
    } else {
        channel->release();
    }
    return true;
}

void MovieSoundBridge::releaseOrphanedObjectSounds()
{
    for (auto it = objectChannels_.begin(); it != objectChannels_.end();) {
        if (!it->second.owner.expired() || it->second.channel->mixer) {
            ++it;
            continue;
        }
        it->second.channel->release();
        it = objectChannels_.erase(it);
    }
}

void MovieSoundBridge::stopTimelineSounds(const display::ScriptThread* timeline, const char* name)
{
    mixer_.stopTimelineSounds(timeline, name);
}

void MovieSoundBridge::stopSoundsAccessibleTo(const void*)
{
    stopStreamSounds();
    mixer_.stopPlayer(this);
}

void MovieSoundBridge::stopStreamSounds()
{
    // Stopping a timeline's stream sound ends its stream record: the list is copied first.
    std::vector<display::ScriptThread*> streaming;
    for (const auto& [id, stream] : streams_)
        streaming.push_back(stream->timeline);
    for (display::ScriptThread* streamTimeline : streaming)
        streamTimeline->stopStreamSound();
}

int32_t MovieSoundBridge::objectSoundPosition(const display::ObjectSoundKey* owner)
{
    auto found = objectChannels_.find(owner);
    // A key that went may have left its address to a new one.
    if (found == objectChannels_.end() || found->second.owner.expired())
        return -1;
    player::ScopedLock hold(mixer_.soundLock());
    const CSoundChannel& channel = *found->second.channel;
    // Event sounds count what the mix took of them, at the mixer's 44.1 kHz.
    return int32_t(std::min<int64_t>(int64_t(channel.framesMixed) + channel.inPoint, INT32_MAX));
}

int MovieSoundBridge::startStreamChannel(display::ScriptThread* timeline, uint8_t streamFormat, int64_t startSample44)
{
    auto stream = std::make_unique<Stream>();
    stream->timeline = timeline;
    SoundData& descriptor = stream->descriptor;
    descriptor.format = streamFormat;
    descriptor.ownerKey = timeline->movie();
    descriptor.framesPerBlock = timeline->streamSoundState().samplesPerFrame;
    // A stream's blocks are pieces of one sound, a timeline's as much as a streamed load's (one
    // MPEG frame each): an MP3 frame at a block's end waits for the next block rather than for
    // the guard bytes that end a sound, which would lose the decoder its place and empty the bit
    // reservoir the next frame draws on. The sound is whole once the stream has ended.
    descriptor.complete = 0;

    auto* channel = new CSoundChannel(this);
    channel->addRef();
    channel->descriptor = &descriptor;
    channel->pullCallback = &MovieSoundBridge::pullBlock;
    channel->streamOwner = stream.get();
    channel->startingTimeline = timeline;
    channel->transformTimeline = timeline;
    channel->timelineTransform = transformOfTimelineChain(*timeline);
    channel->movie = timeline->movie();
    channel->framesPlayed = int32_t(std::clamp<int64_t>(startSample44, 0, INT32_MAX));
    const int32_t version = timeline->movie() ? timeline->movie()->swfVersion() : 0;
    if (!mixer_.addChannel(channel, version)) {
        channel->release();
        return 0;
    }
    stream->channel = channel;
    const int id = nextStream_++;
    streams_[id] = std::move(stream);
    return id;
}

MovieSoundBridge::Stream* MovieSoundBridge::findStream(int channel) const
{
    auto found = streams_.find(channel);
    return found == streams_.end() ? nullptr : found->second.get();
}

void MovieSoundBridge::closeStream(int channel)
{
    auto found = streams_.find(channel);
    if (found == streams_.end())
        return;
    std::unique_ptr<Stream> stream = std::move(found->second);
    streams_.erase(found);
    // Once stopped the channel is out of the mixer's list, so its pull can no longer reach the
    // record freed below.
    mixer_.stopChannel(stream->channel);
    stream->channel->release();
}

void MovieSoundBridge::stopStreamChannel(int channel) { closeStream(channel); }

int32_t MovieSoundBridge::channelFrame(int channel) const
{
    Stream* stream = findStream(channel);
    if (!stream)
        return 0;
    player::ScopedLock hold(mixer_.soundLock());
    return stream->channel->streamFrame();
}

int64_t MovieSoundBridge::framesWaiting(int channel) const
{
    Stream* stream = findStream(channel);
    if (!stream)
        return 0;
    player::ScopedLock hold(mixer_.soundLock());
    return stream->framesQueued();
}

void MovieSoundBridge::decodeStreamBlock(int channel, const display::StreamBlock& block)
{
    Stream* stream = findStream(channel);
    if (!stream || !block.data || block.length < 0)
        return;
    Stream::Block copy;
    copy.bytes.assign(block.data, block.data + block.length);
    copy.sampleCount = std::max(block.sampleCount, 0);
    copy.discardSamples = std::max(block.discardSamples, 0);
    copy.restart = block.restart;
    player::ScopedLock hold(mixer_.soundLock());
    stream->pending.push_back(std::move(copy));
}

bool MovieSoundBridge::pullBlock(CSoundChannel* channel)
{
    auto* stream = static_cast<Stream*>(channel->streamOwner);
    SoundData& descriptor = stream->descriptor;
    if (stream->pending.empty()) {
        // Nothing fed yet: this pull gives silence and the next one tries again. At the end,
        // what the decoder still holds of the last block plays out.
        descriptor.sampleCount = 0;
        if (stream->ended)
            descriptor.complete = 1;
        return !stream->ended;
    }
    stream->taken.push_back(std::move(stream->pending.front()));
    stream->pending.pop_front();
    const Stream::Block& block = stream->taken.back();
    descriptor.data = block.bytes.data();
    descriptor.length = int32_t(block.bytes.size());
    descriptor.sampleCount = block.sampleCount;
    descriptor.seekSamples = block.discardSamples;
    if (channel->decoder) {
        // An MP3 stream decodes across blocks (a frame may straddle two); other codecs start
        // afresh in every block.
        const bool continuous = soundformat::codec(descriptor.format) == soundformat::kMp3 && !block.restart;
        channel->decoder->setup(&descriptor, !continuous, false);
        // The frames the channel still counts for the last block come out of this one (an MP3
        // frame decodes once the header after it has come): this block's count adds to them, or
        // the stream would end a block early.
        if (continuous && !descriptor.complete && channel->blockFramesLeft > 0)
            channel->blockFramesLeft += descriptor.sampleCount;
    }
    while (stream->taken.size() > 1) {
        const std::vector<uint8_t>& oldest = stream->taken.front().bytes;
        if (channel->decoder && channel->decoder->references(oldest.data(), oldest.size()))
            break;
        stream->taken.pop_front();
    }
    return true;
}

void MovieSoundBridge::feedStreams(int32_t framesAhead)
{
    releaseOrphanedObjectSounds();
    if (!objectChannels_.empty()) {
        player::ScopedLock hold(mixer_.soundLock());
        for (const auto& [key, held] : objectChannels_) {
            if (held.channel->mixer && held.channel->transformTimeline)
                held.channel->timelineTransform = transformOfTimelineChain(*held.channel->transformTimeline);
        }
    }
    // Feeding may stop a timeline's stream and so change the map: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto& [id, stream] : streams_)
        ids.push_back(id);
    for (int id : ids) {
        if (Stream* stream = findStream(id); stream && !stream->ended && stream->channel) {
            const SoundXform transform = transformOfTimelineChain(*stream->timeline);
            player::ScopedLock hold(mixer_.soundLock());
            stream->channel->timelineTransform = transform;
        }
        for (;;) {
            Stream* stream = findStream(id);
            if (!stream || stream->ended)
                break;
            {
                player::ScopedLock hold(mixer_.soundLock());
                if (stream->framesQueued() >= framesAhead)
                    break;
            }
            if (!stream->timeline->feedStreamSound()) {
                stream = findStream(id);
                if (stream && stream->timeline->streamSoundState().ended) {
                    player::ScopedLock hold(mixer_.soundLock());
                    stream->ended = true;
                }
                break;
            }
        }
    }
}

void MovieSoundBridge::movieUnloaded(display::ScriptPlayer* movie)
{
    std::vector<int> closing;
    for (const auto& [id, stream] : streams_) {
        if (stream->descriptor.ownerKey == movie)
            closing.push_back(id);
    }
    for (int id : closing)
        closeStream(id);
    mixer_.stopOwner(movie);
    mixer_.stopMovie(movie);
    for (auto it = sounds_.begin(); it != sounds_.end();)
        it = it->first.first == movie ? sounds_.erase(it) : std::next(it);
}

void MovieSoundBridge::queueCompletion(CSoundChannel* channel) { channel->release(); }

SoundXform MovieSoundBridge::soundTransform() const
{
    const display::StreamSoundTransform& own = globalTransform_;
    const SoundXform legacy {own.volume, own.leftToLeft, own.rightToLeft, own.leftToRight, own.rightToRight};
    const SoundXform script = transformSource_ ? transformSource_->soundTransform() : SoundXform();
    return legacy.isIdentity() ? script : SoundXform::concat(script, legacy);
}

} // namespace media
