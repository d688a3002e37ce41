#include "legacy/natives/LegacySound.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/PlayerServices.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/SoundServices.h"
#include "display/StreamSoundState.h"
#include "display/SwfReader.h"
#include "legacy/Id3Reader.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace legacy {

namespace {

constexpr int kMp3Codec = 2;
constexpr int32_t kDurationMethod = 9;
const char* const kDurationName[] = {"duration"};

// The transform a sound object changes and the movie whose sounds it starts.
struct SoundTarget {
    // The movie of the sound's load, while it lives; the clip and movie otherwise.
    display::ScriptPlayer* stream = nullptr;
    display::SObject* clip = nullptr;
    display::StreamSoundTransform* transform = nullptr;
    display::ScriptPlayer* movie = nullptr;
};

display::ScriptPlayer* movieOf(const display::SObject* clip)
{
    return clip && clip->timeline ? clip->timeline->movie() : nullptr;
}

// False when the target path names no clip: the call has no effect.
bool resolveTarget(LegacyNativeHost& host, const LegacySoundRecord& record, SoundTarget& out)
{
    if (display::ScriptPlayer* stream = record.load ? record.load->movie : nullptr) {
        out.stream = stream;
        out.transform = &stream->streamSoundState().transform;
        out.movie = stream;
        return true;
    }
    if (!record.targetPath.empty()) {
        display::SObject* clip = host.clipOfTarget(host.string(record.targetPath.c_str()));
        if (!clip || !clip->timeline)
            return false;
        out.clip = clip;
        out.transform = &clip->timeline->streamSoundState().transform;
        out.movie = movieOf(clip);
        return true;
    }
    if (display::SoundServices* services = host.displayHost().soundServices())
        out.transform = services->globalSoundTransform();
    out.movie = movieOf(host.rootMovieClip());
    return true;
}

// The sound character the id names in the movie; null unless it is a sound.
display::SCharacter* soundCharacter(display::ScriptPlayer* movie, int32_t id)
{
    if (!movie || id < 0 || id > 0xFFFF)
        return nullptr;
    display::SCharacter* character = movie->findCharacter(uint16_t(id));
    return character && character->kind == display::SCharacter::Sound ? character : nullptr;
}

// The bytes of an MP3 sound character; false for other sounds or data not in the movie.
bool mp3Data(const display::SCharacter* character, const std::uint8_t*& data, std::int32_t& length)
{
    if (!character || (character->soundFormat >> 4) != kMp3Codec || !character->data.present() || !character->movie)
        return false;
    const display::SwfReader& reader = character->movie->reader();
    if (!reader.data() || character->data.position < 0 ||
        int64_t(character->data.position) + character->data.length > reader.bufferLength())
        return false;
    data = reader.data() + character->data.position;
    length = character->data.length;
    return true;
}

double argumentNumber(LegacyNativeHost& host, const LegacyNativeCall& call, int index)
{
    return index < call.argumentCount ? host.toNumber(call.arguments[index], false) : 0.0;
}

int32_t truncated(double value)
{
    return legacyNumberToInteger(value);
}

// In 64 bits: a script may set a channel to the lowest integer, whose magnitude no int holds.
int32_t panOf(const display::StreamSoundTransform& transform)
{
    if (transform.leftToLeft != 100)
        return int32_t(100 - std::abs(int64_t(transform.leftToLeft)));
    if (transform.rightToRight != 100)
        return int32_t(std::abs(int64_t(transform.rightToRight)) - 100);
    return 0;
}

void stop(LegacyNativeHost& host, const LegacyNativeCall& call, const SoundTarget& target)
{
    display::SoundServices* services = host.displayHost().soundServices();
    if (!services)
        return;
    const bool named = call.argumentCount > 0;
    const std::string name = named ? host.toText(call.arguments[0]) : std::string();
    if (display::ScriptThread* timeline = target.stream ? target.stream : target.clip ? target.clip->timeline : nullptr) {
        if (!named)
            timeline->stopStreamSound();
        services->stopTimelineSounds(timeline, named ? name.c_str() : nullptr);
        return;
    }
    if (named)
        services->stopTimelineSounds(target.movie, name.c_str());
    else
        services->stopSoundsAccessibleTo(host.securityContextOf(call.thisObject));
}

// A streamed load that has arrived plays from the frame of the offset (seconds).
void startStream(display::ScriptPlayer& stream, double offset, LegacySoundRecord& record)
{
    const double frameMs = stream.frameInterval();
    const int32_t frames = stream.frameCount();
    if (frameMs <= 0 || frames <= 0)
        return;
    const int32_t frame = std::clamp(truncated(offset * 1000 / frameMs) - 1, 0, frames - 1);
    record.position44 = frame ? int32_t(std::min((frame + 1) * frameMs * 44100 / 1000, 2147483647.0)) : 0;
    record.started = false;
    stream.gotoFrame(frame);
    stream.play(false);
}

void start(LegacyNativeHost& host, const LegacyNativeCall& call, LegacySoundRecord& record, const SoundTarget& target)
{
    const double offset = argumentNumber(host, call, 0);
    if (target.stream && (target.stream->loadFlags() & display::ScriptPlayer::StreamedSound)) {
        if (target.stream->loadCompleted())
            startStream(*target.stream, offset, record);
        return;
    }
    display::SoundServices* services = host.displayHost().soundServices();
    display::SCharacter* sound = soundCharacter(target.movie, record.soundId);
    if (!services || !sound)
        return;
    const int32_t loops = call.argumentCount > 1 ? host.toInteger(call.arguments[1]) : 0;
    display::ObjectSoundStart request;
    request.movie = target.movie;
    request.sound = sound;
    request.startingTimeline = target.clip ? target.clip->timeline : target.movie;
    request.transformTimeline = target.stream ? target.stream : target.clip ? target.clip->timeline : nullptr;
    request.inPoint44 = offset > 0 ? int32_t(std::min(offset * 44100, 2147483647.0)) : 0;
    request.loops = loops > 0 ? loops : 1;
    if (!record.soundKey)
        record.soundKey = std::make_shared<const display::ObjectSoundKey>();
    request.owner = record.soundKey;
    request.securityContext = host.securityContextOf(call.thisObject);
    if (services->startObjectSound(request)) {
        record.position44 = request.inPoint44;
        record.started = true;
    }
}

// A streamed load's sound so far, in whole milliseconds; 0 for anything else.
double streamedMs(const SoundTarget& target)
{
    if (!target.stream || !(target.stream->loadFlags() & display::ScriptPlayer::StreamedSound))
        return 0;
    return std::round(target.stream->streamedSoundSeconds() * 1000);
}

ScriptAtom duration(LegacyNativeHost& host, const LegacySoundRecord& record, const SoundTarget& target)
{
    if (target.stream && (target.stream->loadFlags() & display::ScriptPlayer::StreamedSound))
        return host.number(streamedMs(target));
    const display::SCharacter* sound = soundCharacter(target.movie, record.soundId);
    if (!sound)
        return ScriptAtom::undefined();
    const int rateCode = (sound->soundFormat >> 2) & 3;
    const double samples44 = double(uint64_t(sound->soundSampleCount) << (3 - rateCode));
    return host.number(std::round(samples44 * 1000 / 44100));
}

void setText(LegacyNativeHost& host, ScriptObject* object, const char* name, const std::string& text)
{
    object->setMemberByName(name, host.string(text.c_str()));
}

ScriptAtom id3Object(LegacyNativeHost& host, const LegacySoundRecord& record, const SoundTarget& target)
{
    const display::SCharacter* sound = soundCharacter(target.movie, record.soundId);
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    const bool attachedMp3 = mp3Data(sound, data, length) && length >= 128;
    ScriptObject* object = nullptr;

    const std::uint8_t* block = record.version1 ? record.version1.get() : attachedMp3 ? Id3Version1::find(data, length) : nullptr;
    Id3Version1 version1;
    if (version1.read(block)) {
        object = host.newPlainObject();
        setText(host, object, "songname", version1.songName);
        setText(host, object, "artist", version1.artist);
        setText(host, object, "album", version1.album);
        setText(host, object, "year", version1.year);
        setText(host, object, "comment", version1.comment);
        if (version1.hasTrack)
            setText(host, object, "track", std::to_string(version1.track));
        setText(host, object, "genre", std::to_string(version1.genre));
    }

    // A loaded sound's character starts at its first frame: its tag is the one gathered as it
    // arrived.
    Id3Reader reader;
    bool tagged = attachedMp3 && reader.readHeader(data, length) > 0;
    if (!tagged && record.version2 && record.version2->complete)
        tagged = reader.readHeader(record.version2->bytes.get(), record.version2->filled) > 0;
    if (tagged && reader.majorVersion() >= 3) {
        static const char* const kProperties[][2] = {{"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"},
                                                     {"TIT2", "songname"}, {"TYER", "year"}, {"TRCK", "track"}};
        ScriptObject* comments = nullptr;
        const char* id = nullptr;
        const char* text = nullptr;
        while (reader.nextTextFrame(id, text)) {
            if (!object)
                object = host.newPlainObject();
            const ScriptAtom value = host.string(text);
            if (std::strcmp(id, "COMM") == 0) {
                object->setMemberByName("comment", value);
                if (!comments) {
                    comments = host.newArray();
                    object->setMemberByName("COMM", LegacyContext::objectAtom(comments));
                }
                comments->push(value);
                continue;
            }
            for (const auto& row : kProperties) {
                if (std::strcmp(id, row[0]) == 0)
                    object->setMemberByName(row[1], value);
            }
            object->setMemberByName(id, value);
        }
    }
    return object ? LegacyContext::objectAtom(object) : ScriptAtom::undefined();
}

int32_t bytesLoaded(const display::ScriptPlayer& stream)
{
    const int32_t received = std::max(stream.bytesLoaded() >= 1 ? stream.bytesLoaded() : 0, stream.bytesReceived());
    const int32_t total = stream.bytesTotal();
    // Without a known total the count itself is the answer.
    return total > 0 && (received > total || stream.loadCompleted()) ? total : received;
}

// The sound's load ends: its movie goes from the player.
void dropLoad(LegacySoundRecord& record)
{
    if (!record.load)
        return;
    record.load->soundObject = nullptr;
    if (display::ScriptPlayer* movie = record.load->movie) {
        if (display::PlayerServices* player = movie->player())
            player->discardSoundMovie(movie);
    }
    record.load.reset();
}

void load(LegacyNativeHost& host, LegacyNativeCall& call, LegacySoundRecord& record)
{
    const std::string url = host.toText(call.arguments[0]);
    record.soundId = 1;
    const bool streaming = call.argumentCount > 1 && host.toBooleanValue(call.arguments[1]);
    dropLoad(record);
    record.version1.reset();
    record.version2.reset();
    record.load = std::make_shared<display::SoundLoadLink>();
    record.load->soundObject = call.thisObject;
    host.defineNativeAccessorList(call.thisObject, kDurationName, 1, kDurationMethod, &LegacySound::dispatch);
    if (!host.displayHost().loadSound(url, streaming ? LegacySound::kStreamedLoadFlags : LegacySound::kLoadFlags, record.policyFile,
                                      record.load, record.loadId)) {
        const ScriptAtom refused = ScriptAtom::makeBool(false);
        host.callMethod(call.thisObject, "onLoad", &refused, 1);
    }
}

}  // namespace

LegacySoundRecord::~LegacySoundRecord()
{
    dropLoad(*this);
}

LegacySoundRecord* LegacySound::recordOf(const ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kSound || object->aux().nativeDataReleaser != &LegacySound::release)
        return nullptr;
    return static_cast<LegacySoundRecord*>(object->aux().nativeData);
}

void LegacySound::attachRecord(ScriptObject* object, LegacySoundRecord* record)
{
    object->setKind(ScriptObject::kSound);
    object->setNativeData(record, &LegacySound::release);
}

void LegacySound::release(void* record)
{
    delete static_cast<LegacySoundRecord*>(record);
}

void LegacySound::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (call.word == 17) {
        if (!call.construct || !self || !self->isPlainObject())
            return;
        auto* record = new LegacySoundRecord;
        if (call.argumentCount > 0) {
            const ScriptAtom target = call.arguments[0].resolved();
            if (target != ScriptAtom::undefined() && target != ScriptAtom::null())
                record->targetPath = host.toText(target);
        }
        attachRecord(self, record);
        return;
    }
    LegacySoundRecord* record = recordOf(self);
    if (!record)
        return;
    SoundTarget target;
    if (!resolveTarget(host, *record, target))
        return;
    // A clip's sounds are its movie's, the player's own the root movie's: code of another
    // domain may be refused either.
    const bool accessible = target.clip ? host.mayAccess(target.clip) : host.callerMayAccessRoot();
    if ((call.word <= 7 || call.word == 32) && !accessible) {
        // Changes and the tags are refused out loud: a debugger hears whose content it was.
        if ((call.word >= 3 && call.word <= 6) || (call.word == 32 && record->soundId != -1))
            host.reportDeniedAccess(target.clip);
        return;
    }
    display::StreamSoundTransform* transform = target.transform;
    switch (call.word) {
    case 0:
        if (transform)
            call.result = host.number(panOf(*transform));
        return;
    case 1:
        if (transform) {
            ScriptObject* values = host.newPlainObject();
            values->setMemberByName("ll", host.number(transform->leftToLeft));
            values->setMemberByName("lr", host.number(transform->leftToRight));
            values->setMemberByName("rr", host.number(transform->rightToRight));
            values->setMemberByName("rl", host.number(transform->rightToLeft));
            call.result = LegacyContext::objectAtom(values);
        }
        return;
    case 2:
        if (transform)
            call.result = host.number(transform->volume);
        return;
    case 3: {
        if (!transform)
            return;
        const int32_t pan = truncated(argumentNumber(host, call, 0));
        transform->leftToLeft = 100;
        transform->leftToRight = 0;
        transform->rightToLeft = 0;
        transform->rightToRight = 100;
        if (pan > 0)
            transform->leftToLeft = 100 - pan;
        else if (pan < 0)
            transform->rightToRight = 100 + pan;
        return;
    }
    case 4: {
        ScriptObject* values = call.argumentCount > 0 ? LegacyContext::asObject(call.arguments[0]) : nullptr;
        if (!transform || !values)
            return;
        const struct {
            const char* name;
            int32_t display::StreamSoundTransform::*field;
        } members[] = {{"ll", &display::StreamSoundTransform::leftToLeft},
                       {"lr", &display::StreamSoundTransform::leftToRight},
                       {"rr", &display::StreamSoundTransform::rightToRight},
                       {"rl", &display::StreamSoundTransform::rightToLeft}};
        for (const auto& member : members) {
            ScriptAtom value;
            if (host.readMember(values, member.name, value))
                transform->*member.field = host.toInteger(value);
        }
        return;
    }
    case 5:
        if (transform)
            transform->volume = truncated(argumentNumber(host, call, 0));
        return;
    case 6:
        stop(host, call, target);
        return;
    case 7: {
        if (call.argumentCount < 1 || !target.movie)
            return;
        display::SCharacter* exported = target.movie->findExportIn(host.toText(call.arguments[0]));
        if (!exported)
            return;
        record->soundId = exported->id;
        host.defineNativeAccessorList(self, kDurationName, 1, kDurationMethod, &LegacySound::dispatch);
        return;
    }
    case 8:
        if (record->soundId != -1)
            start(host, call, *record, target);
        return;
    case 9:
        call.result = duration(host, *record, target);
        return;
    case 11: {
        if (record->started) {
            if (display::SoundServices* services = host.displayHost().soundServices()) {
                const int32_t played = services->objectSoundPosition(record->soundKey.get());
                if (played >= 0)
                    record->position44 = played;
            }
        }
        double position = std::round(record->position44 / 44.1);
        if (const double streamed = streamedMs(target); streamed > 0 && streamed < position)
            position = streamed;
        call.result = host.number(position);
        return;
    }
    case 13:
        if (call.argumentCount > 0)
            load(host, call, *record);
        return;
    case 14:
        if (target.stream)
            call.result = host.number(bytesLoaded(*target.stream));
        return;
    case 15:
        if (target.stream && target.stream->bytesTotal() > 0)
            call.result = host.number(target.stream->bytesTotal());
        return;
    case 16: {
        display::SoundServices* services = host.displayHost().soundServices();
        call.result = ScriptAtom::makeBool(services && services->soundsInaccessibleTo(host.securityContextOf(self)));
        return;
    }
    case 18:
        call.result = ScriptAtom::makeBool(record->policyFile);
        return;
    case 19:
        if (call.argumentCount > 0)
            record->policyFile = host.toBooleanValue(call.arguments[0]);
        return;
    case 32:
        if (record->soundId != -1)
            call.result = id3Object(host, *record, target);
        return;
    default:
        return;
    }
}

void LegacySound::scanId3(LegacyNativeHost* host, ScriptObject* sound, const std::uint8_t* bytes, std::int32_t length, int mode)
{
    LegacySoundRecord* record = recordOf(sound);
    if (!record || !bytes || length < 0)
        return;
    const bool hadVersion1 = record->version1 != nullptr;
    const bool wasComplete = record->version2 && record->version2->complete;
    if ((mode == kStreamChunk || mode == kCompleteData) && !wasComplete) {
        if (!record->version2 && length >= 10) {
            Id3Reader header;
            header.readHeader(bytes, length);
            const std::int32_t size = header.announcedSize();
            // A tag beyond the limit is never gathered: its size is the stream's word.
            if (size > 0 && header.majorVersion() >= 3 && size <= LegacySoundRecord::kMaxTagBytes) {
                record->version2 = std::make_unique<LegacySoundRecord::Version2Tag>();
                record->version2->size = size;
                record->version2->bytes = std::make_unique<std::uint8_t[]>(std::size_t(size));
            }
        }
        if (LegacySoundRecord::Version2Tag* tag = record->version2.get(); tag && !tag->full()) {
            const std::int32_t taken = std::min(tag->size - tag->filled, length);
            std::memcpy(tag->bytes.get() + tag->filled, bytes, std::size_t(taken));
            tag->filled += taken;
            if (!tag->full())
                return;
        }
    }
    if ((mode == kCompleteData || mode == kStreamEnd) && length >= 128 && std::memcmp(bytes + length - 128, "TAG", 3) == 0) {
        if (!record->version1)
            record->version1 = std::make_unique<std::uint8_t[]>(128);
        std::memcpy(record->version1.get(), bytes + length - 128, 128);
    }

    ScriptAtom member;
    if (!host || record->soundId == -1 || !sound->proto() || !host->readMember(sound->proto(), "id3", member))
        return;
    display::ScriptPlayer* stream = record->load ? record->load->movie : nullptr;
    const display::SCharacter* attached = soundCharacter(stream ? stream : movieOf(host->rootMovieClip()), record->soundId);
    const std::uint8_t* data = nullptr;
    std::int32_t dataLength = 0;
    const bool attachedMp3 = mp3Data(attached, data, dataLength);
    const bool attachedVersion1 = attachedMp3 && Id3Version1::find(data, dataLength);
    Id3Reader reader;
    std::int32_t found = -1;
    if (attachedMp3 && dataLength >= 128)
        found = reader.readHeader(data, dataLength);
    if (record->version2 && record->version2->full()) {
        found = reader.readHeader(record->version2->bytes.get(), record->version2->filled);
        if (found > 0)
            record->version2->complete = true;
    }
    const bool version1Arrived = !hadVersion1 && (record->version1 || attachedVersion1);
    const bool notify = !wasComplete && found > 0 ? version1Arrived || reader.majorVersion() > 2 : version1Arrived;
    if (!notify)
        return;
    const ScriptAtom argument = ScriptAtom::makeBool(true);
    host->callMethod(sound, "onID3", &argument, 1);
}

}  // namespace legacy
