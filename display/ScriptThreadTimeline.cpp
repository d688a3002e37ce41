#include "display/ScriptThread.h"

#include "display/ActionList.h"
#include "display/ClipActions.h"
#include "display/DisplayList.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/SoundServices.h"
#include "display/StreamSoundState.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace display {

namespace {

constexpr int tagShowFrame = 1;
constexpr int tagFrameLabel = 43;

bool isImageMovieKind(int32_t kind)
{
    return kind == ScriptPlayer::Jpeg || kind == ScriptPlayer::Png || kind == ScriptPlayer::Gif
        || kind == ScriptPlayer::JpegXr || kind == ScriptPlayer::QtfTexture;
}

int eventIndexOf(uint32_t event)
{
    int index = 0;
    while (index < 31 && !(event & (1u << index)))
        ++index;
    return index;
}

} // namespace

int ScriptThread::advance(int frames, bool step)
{
    if (flags_ & SkipNextAdvance) {
        flags_ &= uint16_t(~SkipNextAdvance);
        return 0;
    }
    if (flags_ & AdvanceDisabled)
        return 0;
    dispatchClipEvent(2);
    if (!(flags_ & Playing) && !step)
        return 0;

    int32_t target = currentFrame_ + frames;
    if (isOwnTimeline())
        target = std::min(target, movie_->lastLoadedFrame());
    if (step) {
        target = currentFrame_;
        ++currentFrame_;
    }
    const int result = seekFrame(target, step);
    if (result == TagWait)
        return result;
    if (result < 0) {
        stopStreamSound();
        flags_ &= uint16_t(~Playing);
        return result;
    }
    if (result == TagEnd) {
        stopStreamSound();
        if ((flags_ & Loop) && currentFrame_ != 0) {
            seekFrame(0, true);
            return result;
        }
        flags_ &= uint16_t(~Playing);
        if (movie_->isQS3() && isImageMovieKind(movie_->contentKind()))
            player_->removeTimeline(this);
    }
    return result;
}

int ScriptThread::seekFrame(int32_t frame, bool seeking)
{
    if (parseStatus_)
        return parseStatus_;
    if (!movie_ || !player_)
        return -3;
    if (player_->fatalError()) {
        parseStatus_ = TagAborted;
        return parseStatus_;
    }
    if (!movie_->headerRead())
        return TagWait;
    const bool streamedSoundLoad = movie_->loadFlags() & ScriptPlayer::StreamedSound;
    if (isOwnTimeline() && movie_->immediatePlay() && !streamedSoundLoad)
        return 0;
    if (flags_ & AdvanceDisabled)
        return 0;
    if (!displayObject_ && !(isOwnTimeline() && streamedSoundLoad) && !placeRootObject())
        return -2;

    if (displayList_)
        player_->beginUpdateBatch(displayList_);
    int result;
    if (!seeking) {
        result = advanceTo(frame);
    } else if (frame < currentFrame_) {
        reader_.setPosition(firstFrameOffset_);
        currentFrame_ = -1;
        currentLabelPosition_ = noPosition;
        flags_ &= uint16_t(~EndReached);
        player_->beginRebuild(displayObject_);
        flags_ |= Seeking | StreamRestart;
        advanceTo(frame - 1);
        flags_ &= uint16_t(~Seeking);
        result = advanceTo(frame);
        player_->endRebuild(displayObject_);
    } else {
        flags_ |= Seeking | StreamRestart;
        advanceTo(frame - 1);
        flags_ &= uint16_t(~Seeking);
        result = advanceTo(frame);
    }
    if (displayList_)
        player_->endUpdateBatch(displayList_);
    return result;
}

bool ScriptThread::placeRootObject()
{
    SCharacter* placeholder = movie_->findCharacter(SCharacter::rootPlaceholderId);
    if (!placeholder)
        placeholder = movie_->defineCharacter(SCharacter::rootPlaceholderId, SCharacter::RootPlaceholder);
    if (!placeholder)
        return false;
    PlacementRecord placement;
    placement.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix | PlacementRecord::HasColorTransform;
    placement.character = placeholder;
    placement.depth = layer_;
    placement.movieVersion = movie_->version();
    placement.timeline = this;
    if (movie_->isQS3()) {
        placement.flags |= PlacementRecord::HasName;
        placement.name = "root" + std::to_string(player_->nextRootNumber());
    }
    SObject* object = player_->placeObject(player_->displayRoot(displayList_), placement);
    if (!object)
        return false;
    displayObject_ = object;
    flags_ |= RootPlaced;
    player_->bindTimeline(object, this, movie_->isQS3());
    return true;
}

int ScriptThread::advanceTo(int32_t frame)
{
    if (player_->fatalError())
        return TagAborted;
    if (currentFrame_ >= frame)
        return 0;
    int result = 0;
    while (currentFrame_ < frame) {
        result = doTag();
        if (result != 0)
            break;
    }
    if (result == TagWait && (flags_ & WaitedForData))
        pendingFrame_ = frame;
    return result;
}

void ScriptThread::gotoFrame(int32_t frame)
{
    flags_ &= uint16_t(~(Playing | PlayingToo));
    stopStreamSound();
    if (displayObject_)
        player_->notifyVideos(displayObject_, false);
    seekFrame(std::max(frame, 0), true);
    if (movie_ && movie_->isQS3() && movie_->version() <= 9 && displayObject_)
        player_->markSkipNextAdvance(displayObject_);
}

void ScriptThread::play(bool rewindAtEnd)
{
    flags_ |= StreamRestart;
    if (!(flags_ & Loop) && rewindAtEnd && currentFrame_ >= frameCount_ - 1)
        gotoFrame(0);
    flags_ |= Playing | PlayingToo;
    if (displayObject_)
        player_->notifyVideos(displayObject_, true);
}

void ScriptThread::stop()
{
    flags_ &= uint16_t(~(Playing | PlayingToo));
    stopStreamSound();
    if (displayObject_)
        player_->notifyVideos(displayObject_, false);
}

int32_t ScriptThread::findLabel(const std::string& name, int32_t fromFrame, bool caseSensitive)
{
    SwfReader walker;
    walker.initFrom(reader_, firstFrameOffset_, -1);
    int32_t frame = 0;
    for (;;) {
        int32_t length = 0;
        const int code = walker.readTagHeader(bytesLoaded_, &length);
        if (code == SwfReader::tagIncomplete)
            return -1;
        if (code == SwfReader::tagMalformed || walker.error()) {
            player_->reportBadContent();
            return -1;
        }
        const int32_t end = walker.end();
        if (code == tagShowFrame) {
            ++frame;
        } else if (code == tagFrameLabel && frame >= fromFrame) {
            const char* label = walker.readStringFast();
            if (label && (caseSensitive ? name == label : strcasecmp(name.c_str(), label) == 0))
                return frame;
        }
        walker.setPosition(end);
    }
}

bool ScriptThread::labelOfFrame(int32_t frame, std::string& label)
{
    SwfReader walker;
    walker.initFrom(reader_, firstFrameOffset_, -1);
    int32_t shown = 0;
    for (;;) {
        int32_t length = 0;
        const int code = walker.readTagHeader(bytesLoaded_, &length);
        if (code < 0 || walker.error())
            return false;
        const int32_t end = walker.end();
        if (code == tagShowFrame && ++shown > frame)
            return false;
        if (code == tagFrameLabel && shown == frame) {
            const char* text = walker.readStringFast();
            if (!text)
                return false;
            label = text;
            return true;
        }
        walker.setPosition(end);
    }
}

bool ScriptThread::dispatchClipEvent(uint32_t event, int keyCode, bool buttonFlag, ActionList* list)
{
    if (movie_ && movie_->isQS3() && !(event & 0x101))
        return false;
    if (event == ClipEventEnterFrame)
        eventBits_ = 0;
    if (eventBits_ & event)
        return false;
    eventBits_ |= event;
    if (clipActions_ && player_)
        player_->clipEventDispatched(this, event);
    bool queued = clipActions_ && clipActions_->run(event, keyCode, false, list, this, player_);

    // Button-like events move a version 6 clip to its button frames.
    if (movie_ && movie_->version() >= 6) {
        if (const char* label = buttonFrameLabel(eventIndexOf(event), buttonFlag)) {
            const int32_t frame = findLabel(label, 0, false);
            if (frame >= 0)
                gotoFrame(frame);
        }
    }
    // Without a script object's handlers only the load event has a listener.
    if (!(clipEventMask_ & event) && event != ClipEventLoad)
        return queued;
    // Key handlers of a clip listen only while the clip has the keyboard focus.
    if (event == ClipEventKeyDown || event == ClipEventKeyUp) {
        const DisplayList* list = displayObject_ ? displayObject_->displayList() : nullptr;
        if (list && list->legacyFocusObject != displayObject_)
            return queued;
    }
    ActionRecord record;
    record.movie = movie_;
    record.timeline = this;
    record.length = 0x7FFFFFFF;
    record.eventIndex = eventIndexOf(event);
    if (list) {
        list->queueActions(record);
        return true;
    }
    if (!player_)
        return queued;
    player_->queueActions(event == ClipEventInitialize ? ActionRecord::InitActions : ActionRecord::Actions, record);
    return true;
}

ClipActions& ScriptThread::clipActions()
{
    if (!clipActions_)
        clipActions_ = std::make_unique<ClipActions>();
    return *clipActions_;
}

StreamSoundState& ScriptThread::streamSoundState()
{
    if (!streamSound_)
        streamSound_ = std::make_unique<StreamSoundState>();
    return *streamSound_;
}

void ScriptThread::soundStreamHead()
{
    StreamSoundState& state = streamSoundState();
    const int channel = state.channel;
    state = StreamSoundState();
    state.channel = channel;
    state.playbackFormat = reader_.readU8();
    state.streamFormat = reader_.readU8();
    state.samplesPerBlock = reader_.readU16();
    if (movie_->loadFlags() & ScriptPlayer::StreamedSound) {
        state.samplesPerFrame = 0;
        state.streamedSoundLoad = true;
    } else {
        state.samplesPerFrame = state.samplesPerBlock;
    }
    if (state.compression() == 2)
        state.latencySeek = int16_t(reader_.readU16());
}

void ScriptThread::soundStreamBlock()
{
    StreamSoundState& state = streamSoundState();
    SoundServices* sound = player_->sound();
    if (!playing() || !sound || !player_->soundEnabled() || state.compression() > 6)
        return;
    const int shift = 3 - state.rateCode();
    const int64_t start = currentFrame_ <= 0 ? 0 : int64_t(currentFrame_) * (int64_t(state.samplesPerFrame) << shift);
    state.ended = false;
    state.framesFed = currentFrame_;
    state.feedPosition = reader_.tagStart();
    const int channel = sound->startStreamChannel(this, state.streamFormat, start);
    if (!channel)
        return;
    state.channel = channel;
    player_->addStreamingTimeline(this);
}

bool ScriptThread::feedStreamSound()
{
    if (!streamSound_)
        return false;
    StreamSoundState& state = *streamSound_;
    if (state.ended)
        return false;
    if (state.waitForData) {
        const double bufferTime = player_ ? player_->bufferTimeSeconds() * 1000 : 5000;
        if (!state.streamedSoundLoad) {
            const double interval = movie_->frameInterval();
            const int32_t ahead = interval == 0 ? 100 : int32_t(std::lround(bufferTime / interval));
            if (movie_->lastLoadedFrame() < state.framesFed + ahead)
                return false;
        } else if (movie_->streamTimeStamp() && double(player_->clockMs() - movie_->streamTimeStamp()) < bufferTime) {
            return false;
        }
        state.waitForData = false;
    }

    SwfReader feeder;
    feeder.initFrom(reader_, state.feedPosition, -1);
    for (;;) {
        feeder.setPosition(state.feedPosition);
        int32_t length = 0;
        const int code = feeder.readTagHeader(bytesLoaded_, &length);
        if (code == SwfReader::tagIncomplete) {
            movie_->setStreamTimeStamp(player_->clockMs());
            state.waitForData = true;
            return reader_.data() ? movie_->isComplete() : false;
        }
        if (code == SwfReader::tagMalformed || feeder.error()) {
            player_->reportBadContent();
            return false;
        }
        state.feedPosition = feeder.end();
        switch (code) {
        case 0:
            state.ended = true;
            return true;
        case tagShowFrame:
            ++state.framesFed;
            return true;
        case 14:
        case 1022:
            defineSound(feeder, code == 1022);
            break;
        case 15:
            startSound(feeder, feeder.readU16());
            break;
        case 19:
            feedBlock(feeder);
            break;
        default:
            break;
        }
    }
}

void ScriptThread::feedBlock(SwfReader& reader)
{
    StreamSoundState& state = *streamSound_;
    StreamBlock block;
    const int compression = state.compression();
    if (compression == 2) {
        block.sampleCount = reader.readU16();
        block.seekSamples = int16_t(reader.readU16());
        block.hasSeek = true;
    } else if (compression >= 4 && compression <= 6) {
        block.sampleCount = std::max(0, reader.end() - reader.position()) * 4;
    } else {
        block.sampleCount = state.samplesPerBlock;
    }
    if (reader.error() || reader.position() > reader.end() || reader.end() > reader.bufferLength())
        return;
    block.data = reader.data() + reader.position();
    block.length = reader.end() - reader.position();
    block.restart = flags_ & StreamRestart;
    block.streamedSound = state.streamedSoundLoad;
    if (compression == 2) {
        if (flags_ & StreamRestart) {
            flags_ &= uint16_t(~StreamRestart);
            if (block.sampleCount == 0 && block.seekSamples < 0)
                flags_ |= StreamSeekPending;
        } else if ((flags_ & StreamSeekPending) && block.sampleCount > 0) {
            flags_ &= uint16_t(~StreamSeekPending);
            const int32_t skip = std::clamp(block.seekSamples, 0, block.sampleCount);
            block.sampleCount -= skip;
            block.discardSamples = skip;
        }
        if (block.seekSamples < 0)
            flags_ |= StreamSeekPending;
    }
    if (SoundServices* sound = player_->sound())
        sound->decodeStreamBlock(state.channel, block);
}

void ScriptThread::stopStreamSound()
{
    if (!streamSound_ || !streamSound_->channel)
        return;
    if (SoundServices* sound = player_ ? player_->sound() : nullptr)
        sound->stopStreamChannel(streamSound_->channel);
    streamSound_->channel = 0;
    if (player_)
        player_->removeStreamingTimeline(this);
    streamSound_->waitForData = isOwnTimeline();
}

bool ScriptThread::heldBackByStreamSound() const
{
    if (!streamSound_ || !streamSound_->channel || streamSound_->streamedSoundLoad)
        return false;
    if (streamSound_->samplesPerFrame == 0)
        return true;
    SoundServices* sound = player_->sound();
    return sound && sound->channelFrame(streamSound_->channel) < currentFrame_ && !streamSound_->ended;
}

} // namespace display
