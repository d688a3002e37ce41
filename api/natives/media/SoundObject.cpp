#include "api/natives/media/SoundObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/PolicyChecks.h"

#include "api/natives/media/PcmSoundLoader.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundChannelClass.h"
#include "api/natives/media/SoundChannelObject.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundScript.h"

#include "display/SCharacter.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "net/url/URLStreamProvider.h"
#include "player/ScopedLock.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "legacy/Id3Reader.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <strings.h>

namespace api {

namespace {

// The kind of a sound symbol among a movie's characters.
constexpr int32_t kSoundSymbolKind = 5;
// The policy's kind of a sound load.
constexpr int32_t kSoundLoadKind = 3;
constexpr uint32_t kByteArrayChunk = 4096;

vm::ByteArrayObject* byteArrayOf(vm::VMObject* object)
{
    return static_cast<vm::ByteArrayObject*>(object);
}

std::string publicText(player::PlayerToplevel* toplevel, vm::VMObject* object, const char* name)
{
    const vm::Atom value = toplevel->getPublicProperty(object->toAtom(), toplevel->core()->internStringLatin1(name));
    if (vm::atomIsNull(value) || value == vm::kUndefinedAtom)
        return {};
    return SoundScript::utf8(toplevel->core()->atomToString(value));
}

// The application's and the runtime's own content, local-file content and trusted content.
bool readsLocalFiles(const player::SecurityContext& context)
{
    switch (context.sandboxType()) {
    case player::SandboxType::application:
    case player::SandboxType::runtime:
    case player::SandboxType::localWithFile:
    case player::SandboxType::localTrusted:
        return true;
    default:
        return context.isApplicationDomain() || context.hasTrustedDomain();
    }
}

} // namespace

// The client side of a Sound's URL load; notifications go to the Sound while the load is open.
class SoundObject::Loader final : public SoundStreamClient
{
public:
    explicit Loader(SoundObject& owner) : owner_(owner) {}
    ~Loader() override { close(); }

    void start(std::unique_ptr<SoundStream> stream) { stream_ = std::move(stream); }
    void close()
    {
        closed_ = true;
        if (stream_)
            stream_->close();
    }
    bool closed() const { return closed_; }

    bool onOpen() override { return !closed_ && owner_.loadOpened(); }
    void onResponse(int64_t contentLength) override
    {
        if (!closed_)
            owner_.loadResponse(contentLength);
    }
    void onData(const uint8_t* bytes, uint32_t count) override
    {
        if (!closed_)
            owner_.loadData(bytes, count);
    }
    void onComplete() override
    {
        if (!closed_)
            owner_.loadCompleted();
    }
    void onError() override
    {
        if (!closed_)
            owner_.loadFailed();
    }
    bool onResponseUrl(const std::string& url) override { return closed_ || owner_.loadResponseUrl(url); }
    void onCheckRefused(int32_t errorId, const std::string& target) override
    {
        if (!closed_)
            owner_.loadRefused(errorId, target);
    }

private:
    SoundObject& owner_;
    std::unique_ptr<SoundStream> stream_;
    bool closed_ = false;
};

SoundObject::SoundObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

SoundObject::~SoundObject()
{
    if (policyToken_)
        *policyToken_ = false;
    loader_.reset();
    closedLoaders_.clear();
    gc::RCObject::clearSlot(&sampleDataBuffer_);
}

SoundHost* SoundObject::host()
{
    return SoundScript::host(playerToplevel());
}

bool SoundObject::hasData() const
{
    return buffer_.descriptor().format != 0 || buffer_.descriptor().data != nullptr;
}

uint64_t SoundObject::bytesUsed()
{
    return EventDispatcherObject::bytesUsed() + buffer_.length() + pcm_.size() * sizeof(int16_t);
}

void SoundObject::_load(vm::VMObject* request, bool checkPolicyFile, double bufferTime)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (loader_ || hasData() || sampleDataBuffer_)
        toplevel->throwError(vm::kClassIllegalOperationError, 2037);
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!request) {
        // Even a Sound left empty (its samples come from "sampleData" listeners) belongs to the
        // movie of the code that made it: unloading that movie stops its channels.
        movie_ = toplevel->currentMovie();
        display::SCharacter* symbol = toplevel->findSymbolForClass(traits(), kSoundSymbolKind);
        SoundHost* soundHost = host();
        std::shared_ptr<const media::SoundData> sound = symbol && soundHost ? soundHost->soundOfSymbol(symbol) : nullptr;
        if (!sound)
            return;
        buffer_.descriptor() = *sound;
        buffer_.descriptor().complete = 1;
        bytesLoaded_ = bytesTotal_ = uint32_t(std::max(sound->length, 0));
        symbolSound_ = std::move(sound);
        streaming_ = false;
        movie_ = symbol->movie;
        securityContext_ = services ? services->securityContextOf(symbol->movie) : nullptr;
        return;
    }
    if (!publicText(toplevel, request, "digest").empty())
        toplevel->throwError(vm::kClassIOError, 2042);
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    SoundHost* soundHost = host();
    if (!caller || !services || !soundHost)
        return;
    SoundStreamRequest stream;
    stream.url = publicText(toplevel, request, "url");
    const int32_t code = services->checkUrlSchemePolicy(stream.url, caller, kSoundLoadKind, checkPolicyFile);
    if (code != 1)
        SoundScript::throwAccessError(toplevel, code, "Sound.load", services->contextUrl(caller), stream.url);
    const player::UrlResolution resolved = toplevel->playerCore()->player().resolveRequestUrl(stream.url, caller);
    if (resolved.valid)
        stream.url = resolved.url;
    stream.method = publicText(toplevel, request, "method");
    stream.body = publicText(toplevel, request, "data");
    stream.contentType = publicText(toplevel, request, "contentType");
    stream.checkPolicyFile = checkPolicyFile;
    stream.requester = caller;
    const vm::Atom headers = toplevel->getPublicProperty(request->toAtom(), toplevel->core()->internStringLatin1("requestHeaders"));
    if (vm::ArrayObject* list = toplevel->asArray(headers)) {
        for (uint32_t i = 0; i < list->getLength(); ++i) {
            const vm::Atom header = list->getUintProperty(i);
            if (vm::atomKind(header) != vm::kObjectTag || vm::atomIsNull(header))
                continue;
            auto* object = static_cast<vm::VMObject*>(vm::atomPointer(header));
            stream.headers += publicText(toplevel, object, "name") + ": " + publicText(toplevel, object, "value") + "\r\n";
        }
    }

    stream.checksOtherOrigins = services->policyFiles() != nullptr;
    stream.headerPolicyCheck = requestHeaderCheck(*services, caller);

    checkPolicyFile_ = checkPolicyFile;
    creatorContext_ = caller;
    checkDataAccess(*services, stream.url);
    streaming_ = true;
    buffer_.beginStreaming(bufferTime);
    url_ = firstUrl_ = stream.url;
    securityContext_ = caller;
    movie_ = toplevel->currentMovie();
    loader_ = std::make_unique<Loader>(*this);
    loader_->start(soundHost->openStream(stream, *loader_));
}

void SoundObject::checkDataAccess(player::PlayerSystemServices& services, const std::string& url)
{
    // Another origin's data is the script's to read only when a policy file grants it.
    if (policyToken_)
        *policyToken_ = false;
    policyToken_ = std::make_shared<bool>(true);
    dataVerdict_ = checkPolicyFile_ ? 0 : 4;
    auto answer = [this, token = policyToken_](bool allowed) {
        if (*token)
            dataVerdict_ = allowed ? 1 : 4;
    };
    if (!startPolicyCheck(services, creatorContext_, url, {}, answer, !checkPolicyFile_))
        dataVerdict_ = 1;
}

void SoundObject::checkDataVerdict(const char* operation)
{
    constexpr int32_t kPolicyRequired = 3;
    if (dataVerdict_ == 1)
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    const std::string caller = services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string();
    SoundScript::throwAccessError(toplevel, kPolicyRequired, operation, caller, url_);
}

void SoundObject::closeLoader()
{
    if (!loader_)
        return;
    loader_->close();
    closedLoaders_.push_back(std::move(loader_));
}

void SoundObject::close()
{
    if (!loader_)
        playerToplevel()->throwError(vm::kClassIOError, 2029);
    closeLoader();
}

vm::String* SoundObject::get_url()
{
    if (url_.empty())
        return nullptr;
    return SoundScript::string(playerToplevel(), get_isURLInaccessible() ? NetText::urlRoot(url_) : url_);
}

bool SoundObject::get_isURLInaccessible()
{
    player::SecurityContext* caller = playerToplevel()->currentSecurityContext();
    if (!caller || !securityContext_)
        return true;
    if (caller == securityContext_)
        return false;
    SoundHost* soundHost = host();
    const bool allowed = soundHost && soundHost->soundAccess(caller, securityContext_) == 1;
    return !allowed && redirectedElsewhere_;
}

double SoundObject::get_length()
{
    media::SoundData& sound = buffer_.descriptor();
    const int64_t counted = sound.sampleCount == SoundExtractor::kUnknownSampleCount && sound.format && !sound.complete
        ? buffer_.countMp3Frames() : 0;
    return SoundExtractor::lengthMs(sound, buffer_.mp3Rate(), counted, SoundScript::contentVersion(playerToplevel()));
}

bool SoundObject::get_isBuffering()
{
    return buffer_.isBuffering();
}

vm::VMObject* SoundObject::get_id3()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ClassClosure* infoClass = SoundScript::requireClass(toplevel, "skellan.media.ID3Info");
    vm::Atom receiver = infoClass->toAtom();
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(infoClass->construct(0, &receiver)));
    SoundScript::checkAccess(toplevel, securityContext_, "Sound.id3");
    checkDataVerdict("Sound.id3");
    const media::SoundData& sound = buffer_.descriptor();
    const uint32_t codec = (sound.format >> 4) & 7;
    if (!hasData() || codec != 2 || !buffer_.bytes())
        return info;
    auto set = [&](const std::string& name, vm::Atom value) {
        toplevel->setPublicProperty(info->toAtom(), SoundScript::string(toplevel, name), value);
    };
    auto text = [&](const std::string& value) { return SoundScript::string(toplevel, value)->toAtom(); };
    legacy::Id3Version1 version1;
    if (sound.complete && version1.read(legacy::Id3Version1::find(buffer_.bytes(), buffer_.length()))) {
        set("songName", text(version1.songName));
        set("artist", text(version1.artist));
        set("album", text(version1.album));
        set("year", text(version1.year));
        set("comment", text(version1.comment));
        if (version1.hasTrack)
            set("track", text(std::to_string(version1.track)));
        set("genre", text(std::to_string(version1.genre)));
    }
    static const char* const kProperties[][2] = {{"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songName"},
                                                 {"TYER", "year"},  {"TRCK", "track"}, {"COMM", "comment"}};
    vm::ArrayObject* comments = nullptr;
    legacy::Id3Reader reader;
    const char* id = nullptr;
    const char* frameText = nullptr;
    if (reader.readHeader(buffer_.bytes(), int32_t(std::min<uint32_t>(buffer_.length(), INT32_MAX))) > 0) {
        while (reader.nextTextFrame(id, frameText)) {
            const vm::Atom value = text(frameText);
            for (const auto& row : kProperties) {
                if (std::strcmp(id, row[0]) == 0)
                    set(row[1], value);
            }
            if (std::strcmp(id, "COMM") != 0) {
                set(id, value);
            } else {
                if (!comments)
                    comments = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
                comments->setUintProperty(comments->getLength(), value);
            }
        }
    }
    if (comments)
        set("COMM", comments->toAtom());
    return info;
}

double SoundObject::extract(vm::VMObject* target, double length, double startPosition)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    SoundScript::checkAccess(toplevel, securityContext_, "SoundObject.extract");
    checkDataVerdict("SoundObject.extract");
    media::SoundData& sound = buffer_.descriptor();
    if (!target || !hasData() || !media::SoundDecoder::isFormatSupported(sound.format) || !(length > 0))
        return 0;
    std::vector<float> values;
    const int64_t written = extractor_.extract(sound, length, startPosition, values);
    vm::ByteArrayObject* output = byteArrayOf(target);
    for (float value : values)
        output->writeFloat(value);
    return double(written);
}

void SoundObject::stopChannelsOfData()
{
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    if (!mixer)
        return;
    std::vector<SoundChannelObject*> stopped;
    {
        player::ScopedLock hold(mixer->soundLock());
        for (media::CSoundChannel* channel = mixer->channels(); channel; channel = channel->next)
            if (channel->descriptor == &buffer_.descriptor() && channel->scriptChannel)
                stopped.push_back(static_cast<SoundChannelObject*>(channel->scriptChannel));
    }
    mixer->stopDescriptor(&buffer_.descriptor());
    mixer->removeStopped();
    for (SoundChannelObject* channel : stopped)
        channel->stop();
}

void SoundObject::appendData(const uint8_t* bytes, uint32_t count)
{
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    if (buffer_.append(bytes, count, mixer ? &mixer->soundLock() : nullptr))
        dispatchSimpleEvent(playerCore()->internStringLatin1("id3"), false, false);
}

void SoundObject::loadCompressedDataFromByteArray(vm::VMObject* bytes, uint32_t bytesLength)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(bytes, "byteArray");
    vm::ByteArray& source = byteArrayOf(bytes)->bytes();
    if (source.isSharedStorage())
        toplevel->throwArgumentError(3735);
    if (bytesLength == 0 || source.bytesAvailable() < bytesLength)
        toplevel->throwArgumentError(2084);
    // New bytes replace what the Sound held instead of running on from it.
    stopChannelsOfData();
    {
        SoundHost* soundHost = host();
        media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
        std::optional<player::ScopedLock> hold;
        if (mixer)
            hold.emplace(mixer->soundLock());
        buffer_ = CompressedSoundBuffer();
        pcm_.clear();
    }
    extractor_.reset();
    streaming_ = false;
    bytesLoaded_ = bytesTotal_ = bytesLength;
    dispatchProgressEvent(playerCore()->internStringLatin1("progress"), false, false, bytesLoaded_, bytesTotal_);
    uint8_t chunk[kByteArrayChunk];
    for (uint32_t left = bytesLength; left > 0;) {
        const uint32_t count = std::min(left, kByteArrayChunk);
        source.read(chunk, count);
        appendData(chunk, count);
        left -= count;
    }
    buffer_.complete();
    if (buffer_.endsWithId3v1())
        dispatchSimpleEvent(playerCore()->internStringLatin1("id3"), false, false);
}

void SoundObject::loadPCMFromByteArray(vm::VMObject* bytes, uint32_t samples, vm::String* format, bool stereo,
                                       double sampleRate)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(bytes, "byteArray");
    toplevel->checkNullArgument(format, "format");
    PcmSoundLoader::Request request;
    const std::string formatName = SoundScript::utf8(format);
    if (const int32_t error = PcmSoundLoader::parseFormat(formatName.c_str(), request.format))
        toplevel->throwArgumentError(error);
    vm::ByteArray& source = byteArrayOf(bytes)->bytes();
    request.samples = samples;
    request.stereo = stereo;
    request.sampleRate = sampleRate;
    request.contentVersion = SoundScript::contentVersion(toplevel);
    request.bytesAvailable = source.bytesAvailable();
    request.bigEndian = source.endian == vm::DataIOBase::kBigEndian;
    const int32_t result = PcmSoundLoader::check(request);
    if (result == PcmSoundLoader::kIgnored)
        return;
    if (result)
        toplevel->throwArgumentError(result);
    const uint32_t inputBytes = samples * (stereo ? 2 : 1) * PcmSoundLoader::bytesPerSample(request.format);
    std::vector<int16_t> frames = PcmSoundLoader::resample(request, source.data() + source.position());
    source.setPosition(source.position() + inputBytes);
    streaming_ = false;
    bytesLoaded_ = bytesTotal_ = samples * (stereo ? 2 : 1) * 2;

    stopChannelsOfData();
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    std::optional<player::ScopedLock> hold;
    if (mixer)
        hold.emplace(mixer->soundLock());
    pcm_.swap(frames);
    extractor_.reset();
    media::SoundData& sound = buffer_.descriptor();
    sound = media::SoundData();
    sound.format = media::soundformat::kDeviceBits;
    sound.data = reinterpret_cast<const uint8_t*>(pcm_.data());
    sound.sampleCount = int32_t(pcm_.size() / 2);
    sound.length = int32_t(pcm_.size() * sizeof(int16_t));
    sound.complete = 1;
}

vm::VMObject* SoundObject::play(double startTime, int32_t loops, vm::VMObject* sndTransform)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::VMCore* core = toplevel->core();
    if (!loader_ && !hasData()) {
        if (!hasListenerOfType(core->internStringLatin1("sampleData"), false))
            toplevel->throwArgumentError(2068);
        if (!sampleDataBuffer_) {
            vm::ClassClosure* byteArrayClass = toplevel->getClass(vm::kClassByteArray);
            vm::Atom receiver = byteArrayClass->toAtom();
            auto* created = byteArrayOf(static_cast<vm::VMObject*>(vm::atomPointer(byteArrayClass->construct(0, &receiver))));
            created->bytes().endian = vm::DataIOBase::kBigEndian;
            gc::GC::writeBarrierRC(collector(), this, &sampleDataBuffer_, created);
            buffer_.setBuffering(true);
        }
        media::SoundData& sound = buffer_.descriptor();
        sound.format = kSampleDataFormat;
        sound.data = nullptr;
        sound.length = 0x7FFFFFFF;
        sound.sampleCount = 0x7FFFFFFF;
        sound.complete = 1;
        loops = 0;
    }
    auto* channelClass = static_cast<SoundChannelClass*>(SoundScript::requireClass(toplevel, "skellan.media.SoundChannel"));
    SoundChannelObject* channel = channelClass->newChannel();
    if (!channel->start(this, loops, startTime))
        return nullptr;
    if (sndTransform)
        channel->set_soundTransform(sndTransform);
    return channel;
}

bool SoundObject::loadOpened()
{
    dispatchSimpleEvent(playerCore()->internStringLatin1("open"), false, false);
    return true;
}

void SoundObject::loadResponse(int64_t contentLength)
{
    bytesTotal_ = contentLength < 0 ? 0 : uint32_t(std::min<int64_t>(contentLength, UINT32_MAX));
    dispatchProgressEvent(playerCore()->internStringLatin1("progress"), false, false, bytesLoaded_, bytesTotal_);
}

void SoundObject::loadData(const uint8_t* bytes, uint32_t count)
{
    appendData(bytes, count);
    if (count == 0)
        return;
    bytesLoaded_ += count;
    dispatchProgressEvent(playerCore()->internStringLatin1("progress"), false, false, bytesLoaded_, bytesTotal_);
}

void SoundObject::loadCompleted()
{
    buffer_.complete();
    buffer_.setBuffering(false);
    if (buffer_.endsWithId3v1())
        dispatchSimpleEvent(playerCore()->internStringLatin1("id3"), false, false);
    dispatchSimpleEvent(playerCore()->internStringLatin1("complete"), false, false);
    if (loader_)
        loader_->close();
}

void SoundObject::loadFailed()
{
    if (loader_)
        loader_->close();
    player::PlayerToplevel* toplevel = playerToplevel();
    dispatchIOErrorEvent(playerCore()->internStringLatin1("ioError"), false, false, 2032, SoundScript::string(toplevel, url_));
}

bool SoundObject::loadResponseUrl(const std::string& url)
{
    // A load led onto a local file reads it only for content that may read local files itself.
    if (url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0 && creatorContext_ && !readsLocalFiles(*creatorContext_))
        return false;
    std::string resolved = url;
    const size_t firstQuery = firstUrl_.find('?');
    if (firstQuery != std::string::npos)
        resolved = resolved.substr(0, resolved.find('?')) + firstUrl_.substr(firstQuery);
    if (resolved.size() >= 6 && strncasecmp(resolved.c_str(), "mhtml:", 6) == 0) {
        const size_t bang = resolved.find('!');
        if (bang != std::string::npos)
            resolved.resize(bang);
    }
    url_ = resolved;
    redirectedElsewhere_ = isRedirected(firstUrl_.c_str(), url_.c_str());
    // The data comes from where the redirect led: that origin's policy decides.
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    if (services && !net::sameOrigin(url_, firstUrl_))
        checkDataAccess(*services, url_);
    return true;
}

void SoundObject::loadRefused(int32_t errorId, const std::string& target)
{
    closeLoader();
    SoundHost* soundHost = host();
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::String* names[2] = {SoundScript::string(toplevel, soundHost ? soundHost->contextUrl(creatorContext_) : std::string()),
                            SoundScript::string(toplevel, target)};
    dispatchSecurityErrorEvent(errorId, names, 2);
}

} // namespace api
