#include "display/ScriptPlayer.h"

#include "display/DiagnosticsServices.h"
#include "display/ImageHeader.h"
#include "display/LoaderInfo.h"
#include "display/MovieDecompressor.h"
#include "display/MpegAudioFrame.h"
#include "display/PlayerServices.h"
#include "display/ReaderBuffer.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace display {

namespace {

bool startsWithNoCase(const uint8_t* bytes, int32_t length, const char* text)
{
    const int32_t size = int32_t(std::strlen(text));
    return bytes && length >= size && strncasecmp(reinterpret_cast<const char*>(bytes), text, size_t(size)) == 0;
}

bool startsWithNoCase(const std::string& value, const char* text)
{
    return startsWithNoCase(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()), text);
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

constexpr const char* movieContentType = "application/x-Thrumble-skellan";
constexpr int32_t utf8CheckLimit = 4096;

} // namespace

bool ScriptPlayer::isMovieSignature(const uint8_t* bytes, int32_t length)
{
    return startsWithNoCase(bytes, length, "FWS") || startsWithNoCase(bytes, length, "CWS")
        || startsWithNoCase(bytes, length, "ZWS");
}

bool ScriptPlayer::headerValue(const std::string& headers, const std::string& name, std::string& value)
{
    size_t lineStart = 0;
    while (lineStart < headers.size()) {
        size_t lineEnd = headers.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = headers.size();
        if (lineEnd - lineStart > name.size() && strncasecmp(headers.c_str() + lineStart, name.c_str(), name.size()) == 0
            && headers[lineStart + name.size()] == ':') {
            size_t at = lineStart + name.size() + 1;
            while (at < lineEnd && (headers[at] == ' ' || headers[at] == '\t'))
                ++at;
            value = headers.substr(at, lineEnd - at);
            return true;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

bool ScriptPlayer::isAttachment() const
{
    std::string value;
    return headerValue(responseHeaders_, "Content-Disposition", value) && lowerCase(value).find("attachment") != std::string::npos;
}

bool ScriptPlayer::violatesNoSniff() const
{
    std::string options;
    std::string type;
    if (!headerValue(responseHeaders_, "X-Content-Type-Options", options) || !headerValue(responseHeaders_, "Content-Type", type))
        return false;
    return lowerCase(options).find("nosniff") != std::string::npos && !startsWithNoCase(type, movieContentType);
}

bool ScriptPlayer::isValidUtf8Prefix(const uint8_t* bytes, int32_t length, uint32_t& state)
{
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (state > 0) {
            if (byte < 0x80 || byte > 0xBF)
                return false;
            --state;
        } else if (byte < 0x80) {
            continue;
        } else if (byte >= 0xC0 && byte <= 0xDF) {
            state = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            state = 2;
        } else if (byte >= 0xF0 && byte <= 0xF7) {
            state = 3;
        } else if (byte >= 0xF8 && byte <= 0xFB) {
            state = 4;
        } else if (byte >= 0xFC && byte <= 0xFD) {
            state = 5;
        } else {
            return false;
        }
    }
    return true;
}

void ScriptPlayer::setBytesTotal(int32_t total)
{
    bytesTotal_ = total;
    if (loaderInfo_)
        loaderInfo_->setBytesTotal(total);
}

void ScriptPlayer::pushData(const uint8_t* bytes, int32_t length, bool first)
{
    if (first && player_)
        player_->startPreloads();
    if (length < 1)
        return;
    bytesReceived_ += length;
    if (loadFlags_ & StreamedSound)
        noteStreamedSoundBytes(bytes, length);
    if (!dataBuffer_ && (isMovieSignature(bytes, length) || startsWithNoCase(bytes, length, "<?") || dataTarget_ != DataTarget::None))
        contentKind_ = MovieOrText;

    if (isMovieSignature(bytes, length) && isAttachment()) {
        const std::string& url = requestedUrl_;
        if (loaderInfo_) {
            loaderInfo_->dispatchError(2190, url);
            loaderInfo_->markFailed();
        } else if (player_) {
            player_->logMessage(3, 100, url);
        }
        parseStatus_ = statusRefused;
        refused_ = true;
        return;
    }

    const bool soundLoad = loadFlags_ & (StreamedSound | EventSound);
    if (contentKind_ == MovieOrText && !dataBuffer_) {
        if (checkCodeImport())
            return;
        if (holdMode_ == 4) {
            if (heldData_.size() + size_t(length) > size_t(INT32_MAX))
                gc::GCHeap::abortObjectTooLarge();
            try {
                heldData_.insert(heldData_.end(), bytes, bytes + length);
            } catch (const std::bad_alloc&) {
                // The chunk is dropped; the bytes held so far stay.
            }
            return;
        }
        if (!soundLoad)
            parseMovieChunk(bytes, length);
        return;
    }

    appendData(bytes, length);
    if (contentKind_ == NotSniffed)
        sniff();
    if (contentKind_ == MovieOrText) {
        if (soundLoad || checkCodeImport())
            return;
        parseData(dataBuffer_, dataLength_, nullptr, true);
        advanceLoading();
        freeDataBuffer();
    } else if (contentKind_ == Mp3StreamSound) {
        wrapMp3Stream(dataBuffer_, dataLength_);
        dataLength_ = 0;
        advanceLoading();
    }
    notifyProgress(length);
}

void ScriptPlayer::noteStreamedSoundBytes(const uint8_t* bytes, int32_t length)
{
    if (player_)
        player_->soundLoadBytes(this, bytes, length, 2);
    constexpr size_t kTail = 128;
    soundTail_.insert(soundTail_.end(), bytes + std::max<int32_t>(0, length - int32_t(kTail)), bytes + length);
    if (soundTail_.size() > kTail)
        soundTail_.erase(soundTail_.begin(), soundTail_.end() - kTail);
}

void ScriptPlayer::parseMovieChunk(const uint8_t* bytes, int32_t length)
{
    bool stop = false;
    parseData(bytes, length, &stop, true);
    if (!stop) {
        advanceLoading();
        notifyProgress(length);
    }
}

void ScriptPlayer::beginStream(int32_t handle)
{
    holdMode_ = handle;
    heldData_.clear();
    heldData_.shrink_to_fit();
    completionHeld_ = false;
}

void ScriptPlayer::finishStream(bool success)
{
    const int32_t contentVersion = player_ ? player_->currentContentVersion() : swfVersion();
    holdMode_ = 0;
    // A refused load delivers nothing more, not even its failure.
    if (refused_)
        return;
    if (!success) {
        streamDone(0, contentVersion);
        return;
    }
    if (!heldData_.empty()) {
        std::vector<uint8_t> held = std::move(heldData_);
        heldData_.clear();
        if (!(loadFlags_ & (StreamedSound | EventSound)))
            parseMovieChunk(held.data(), int32_t(held.size()));
    }
    if (!completionHeld_)
        return;
    completionHeld_ = false;
    if (contentKind_ == NotSniffed)
        streamComplete();
    streamDone(1, contentVersion);
}

void ScriptPlayer::appendData(const uint8_t* bytes, int32_t length)
{
    if (length <= 0)
        return;
    const int64_t needed = int64_t(dataLength_) + length;
    if (needed > 0x7FFFFFFF)
        return;
    if (needed > dataCapacity_) {
        int64_t capacity;
        if (!dataBuffer_) {
            // The announced total is the server's word: allocate for it only as far as the
            // bytes that arrive justify, and grow with them.
            const bool useTotal = bytesTotal_ > 0 && !(loadFlags_ & StreamedSound) && bytesTotal_ >= length;
            capacity = useTotal ? std::min<int64_t>(bytesTotal_, std::max<int64_t>(length, initialBufferCapacity)) : length;
        } else {
            capacity = dataLength_ + std::max<int64_t>(dataLength_ / 5, length);
        }
        capacity = std::min<int64_t>(std::max(capacity, needed), 0x7FFFFFFF);
        auto* grown = static_cast<uint8_t*>(std::realloc(dataBuffer_, size_t(capacity)));
        if (!grown)
            return;
        dataBuffer_ = grown;
        dataCapacity_ = int32_t(capacity);
    }
    std::memcpy(dataBuffer_ + dataLength_, bytes, size_t(length));
    dataLength_ += length;
}

void ScriptPlayer::freeDataBuffer()
{
    std::free(dataBuffer_);
    dataBuffer_ = nullptr;
    dataLength_ = 0;
    dataCapacity_ = 0;
}

void ScriptPlayer::sniff()
{
    const uint8_t* bytes = dataBuffer_;
    const int32_t length = dataLength_;
    const int32_t version = version_ ? version_ : swfVersion();
    if (isMovieSignature(bytes, length) || startsWithNoCase(bytes, length, "<?"))
        contentKind_ = MovieOrText;
    else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        contentKind_ = Jpeg;
    else if (version >= 8 && SwfReader::isPng(bytes, length))
        contentKind_ = Png;
    else if (version >= 8 && SwfReader::isGif(bytes, length))
        contentKind_ = Gif;
    else if (version >= 8 && SwfReader::isJpegXr(bytes, length))
        contentKind_ = JpegXr;
    else if (version >= 8 && SwfReader::isQtf(bytes, length))
        contentKind_ = QtfTexture;
    else if ((loadFlags_ & (StreamedSound | EventSound)) && length >= 4 && !startsWithNoCase(bytes, length, "RIFF")
             && MpegAudioFrame::findFirst(bytes, length) >= 0)
        contentKind_ = (loadFlags_ & StreamedSound) ? Mp3StreamSound : Mp3EventSound;
}

void ScriptPlayer::streamComplete()
{
    switch (contentKind_) {
    case Jpeg: case Png: case Gif: case JpegXr: case QtfTexture: case Mp3EventSound: {
        if (contentKind_ == Mp3EventSound && player_)
            player_->soundLoadBytes(this, dataBuffer_, dataLength_, 3);
        static constexpr struct { int32_t content; int image; } kinds[] = {
            {Jpeg, 1}, {Png, 2}, {Gif, 3}, {JpegXr, 4}, {QtfTexture, kTextureImageKind}, {Mp3EventSound, 0}};
        for (const auto& kind : kinds) {
            if (kind.content == contentKind_)
                wrapImage(dataBuffer_, dataLength_, kind.image);
        }
        advanceLoading();
        freeDataBuffer();
        break;
    }
    case Mp3StreamSound:
        advanceLoading();
        freeDataBuffer();
        break;
    default:
        if (loadFlags_ & (StreamedSound | EventSound)) {
            freeDataBuffer();
            break;
        }
        if (dataBuffer_)
            parseData(dataBuffer_, dataLength_, nullptr, true);
        advanceLoading();
        freeDataBuffer();
        break;
    }
}

void ScriptPlayer::parseData(const uint8_t* bytes, int32_t length, bool* stop, bool check)
{
    if (dataTarget_ != DataTarget::None || streamRing_)
        parseDataLoad(bytes, length);
    else
        parseMovieData(bytes, length, stop, check);
}

void ScriptPlayer::parseMovieData(const uint8_t* bytes, int32_t length, bool* stop, bool check)
{
    if (parseStatus_ || length < 0)
        return;
    if (declaredLength_ == -1 && !readPrefix(bytes, length))
        return;
    if (!takeBody(bytes, length))
        return;
    if (!attributesChecked_ && !runOnceOnlySteps(stop, check))
        return;
    if (version_ == 8)
        applyQueryString();
    if (player_ && player_->rootMovie() == this && !(loadFlags_ & ShownLikeRoot))
        applyMovieParameters();
    readHeader();
}

bool ScriptPlayer::readPrefix(const uint8_t*& bytes, int32_t& length)
{
    const int32_t take = std::min(8 - prefixCount_, length);
    std::memcpy(prefix_ + prefixCount_, bytes, size_t(take));
    prefixCount_ += take;
    bytes += take;
    length -= take;
    if (prefixCount_ < 8)
        return false;
    decompressor_.reset();
    const uint8_t signature = prefix_[0];
    if (prefix_[2] != 'S' || prefix_[1] != 'W' || (signature != 'Z' && signature != 'C' && signature != 'F')) {
        parseStatus_ = statusBadPrefix;
        return false;
    }
    version_ = prefix_[3];
    if (version_ == 0) {
        parseStatus_ = statusBadPrefix;
        return false;
    }
    if (player_ && player_->rootMovie() == this) {
        if (version_ == 8)
            player_->markVersion8Root();
        player_->rootVersionRead(version_);
    }
    higherVersion_ = version_ > 6;
    const int32_t declared = int32_t(uint32_t(prefix_[4]) | uint32_t(prefix_[5]) << 8 | uint32_t(prefix_[6]) << 16
                                     | uint32_t(prefix_[7]) << 24);
    if (declared <= 7) {
        parseStatus_ = statusBadPrefix;
        return false;
    }
    declaredLength_ = declared;
    if (signature == 'C') {
        decompressor_ = std::make_unique<MovieDecompressor>(MovieDecompressor::Zlib, uint32_t(declared - 8));
        utf8CheckActive_ = true;
        utf8CheckDecided_ = false;
        utf8BytesChecked_ = 0;
        utf8State_ = 0;
    } else if (signature == 'Z') {
        decompressor_ = std::make_unique<MovieDecompressor>(MovieDecompressor::Lzma, uint32_t(declared - 8));
    }
    return makeMovieBuffer(bytes, length);
}

bool ScriptPlayer::makeMovieBuffer(const uint8_t*, int32_t length)
{
    // The declared length is only the file's claim: the buffer starts small (or at the
    // chunk in hand) and grows with the bytes that arrive, never beyond the declared length.
    const int64_t wanted = decompressor_ ? initialBufferCapacity : std::max<int64_t>(initialBufferCapacity, int64_t(length) + 8);
    const int64_t capacity = std::min<int64_t>(wanted, int64_t(declaredLength_) + 1);
    auto* data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (!data) {
        parseStatus_ = statusOutOfMemory;
        return false;
    }
    std::memcpy(data, prefix_, 8);
    data[0] = 'F';
    reader_.adopt(data, 8, int32_t(capacity));
    bytesLoaded_ = 8;
    reader_.setPosition(8);
    if (DiagnosticsServices* diagnostics = player_ ? player_->diagnostics() : nullptr)
        diagnostics->telemetryMetric(".swf.size", declaredLength_);
    return true;
}

bool ScriptPlayer::takeBody(const uint8_t* bytes, int32_t length)
{
    if (!decompressor_) {
        const int32_t take = std::min(length, declaredLength_ - bytesLoaded_);
        if (take <= 0)
            return true;
        if (!reserveMovieBuffer(int64_t(bytesLoaded_) + take + 1)) {
            parseStatus_ = statusOutOfMemory;
            return false;
        }
        std::memcpy(reader_.buffer()->mutableData() + bytesLoaded_, bytes, size_t(take));
        produced(size_t(take));
        return true;
    }
    bool ok;
    if (decompressor_->kind() == MovieDecompressor::Zlib) {
        size_t consumed = 0;
        ok = decompressor_->inflateStep(bytes, size_t(length), *this, consumed);
        if (utf8CheckActive_ && utf8BytesChecked_ < utf8CheckLimit && !checkTextDisguise(bytes, consumed))
            return false;
    } else {
        ok = version_ >= 13 && decompressor_->lzmaStep(bytes, size_t(length), *this);
    }
    if (growthFailed_) {
        parseStatus_ = statusOutOfMemory;
        return false;
    }
    if (!ok) {
        parseStatus_ = statusDecompressionFailed;
        return false;
    }
    reader_.buffer()->mutableData()[0] = 'F';
    return true;
}

bool ScriptPlayer::checkTextDisguise(const uint8_t* consumed, size_t count)
{
    if (!utf8CheckDecided_) {
        utf8CheckDecided_ = true;
        std::string type;
        if (headerValue(responseHeaders_, "Content-Type", type) && startsWithNoCase(type, movieContentType)) {
            utf8CheckActive_ = false;
            return true;
        }
        utf8State_ = 0;
        if (!isValidUtf8Prefix(prefix_, 8, utf8State_)) {
            utf8CheckActive_ = false;
            return true;
        }
    }
    const int32_t checked = int32_t(std::min<size_t>(count, size_t(utf8CheckLimit - utf8BytesChecked_)));
    if (!isValidUtf8Prefix(consumed, checked, utf8State_)) {
        utf8CheckActive_ = false;
        return true;
    }
    utf8BytesChecked_ += checked;
    if (utf8BytesChecked_ > utf8CheckLimit - 1) {
        player_->reportBadContent();
        return false;
    }
    return true;
}

void ScriptPlayer::parseDataLoad(const uint8_t* bytes, int32_t length)
{
    if (parseStatus_ == statusOutOfMemory || length <= 0)
        return;
    if (!reader_.buffer()) {
        if ((loadFlags_ & StreamedSound) && bytesTotal_ > 0)
            declaredLength_ = int32_t(std::min<int64_t>(int64_t(bytesTotal_) * 6 / 5, 0x7FFFFFFE));
        const int64_t capacity = std::max<int64_t>(length, initialBufferCapacity) + 1;
        auto* data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
        if (!data) {
            parseStatus_ = statusOutOfMemory;
            return;
        }
        reader_.adopt(data, 0, int32_t(capacity));
        bytesLoaded_ = 0;
    }
    ReaderBuffer* buffer = reader_.buffer();
    const int64_t needed = int64_t(bytesLoaded_) + length + 1;
    if (needed > 0x7FFFFFFF) {
        parseStatus_ = statusOutOfMemory;
        return;
    }
    if (needed > buffer->capacity()) {
        const bool streamSound = streamSound_ != nullptr;
        const int64_t margin = streamSound ? (length <= 0x500000 ? 0x20000 : 0x100000) : 2048;
        if (!buffer->reserve(int32_t(std::min<int64_t>(needed + margin, 0x7FFFFFFF)))) {
            parseStatus_ = statusOutOfMemory;
            return;
        }
    }
    std::memcpy(buffer->mutableData() + bytesLoaded_, bytes, size_t(length));
    bytesLoaded_ += length;
    buffer->setLength(bytesLoaded_);
    if (loadFlags_ & StreamedSound) {
        if (reader_.position() == 0)
            reader_.setPosition(8);
        readHeader();
    }
}

void ScriptPlayer::readHeader()
{
    if (!headerRead_ && bytesLoaded_ >= emptyHeaderLength) {
        frameRect_ = reader_.readRect();
        const uint16_t rate = reader_.readU16();
        frameCount_ = reader_.readU16();
        frameRate_ = rate / 256.0;
        frameInterval_ = frameRate_ != 0 ? 1000.0 / frameRate_ : 1.0;
        if (player_ && player_->rootMovie() == this) {
            player_->setRootFrameRate(int32_t(frameRate_ * 10));
            int32_t width = 0;
            int32_t height = 0;
            if (parseStatus_ == 0) {
                width = (frameRect_.xmax - frameRect_.xmin) / 20;
                height = (frameRect_.ymax - frameRect_.ymin) / 20;
            }
            player_->notifyStageSize(width, height, 2);
        }
        firstTagPosition_ = scanPosition_ = firstFrameOffset_ = reader_.position();
        currentFrame_ = -1;
        headerRead_ = true;
    }
    if (!headerRead_)
        return;
    scanDebugTags();
    if (isComplete()) {
        lastLoadedFrame_ = allFramesLoaded;
        return;
    }
    countFrames();
}

void ScriptPlayer::countFrames()
{
    SwfReader scanner;
    scanner.initFrom(reader_, scanPosition_, -1);
    for (;;) {
        int32_t length = 0;
        const int code = scanner.readTagHeader(bytesLoaded_, &length);
        if (code == SwfReader::tagMalformed || scanner.error()) {
            player_->reportBadContent();
            return;
        }
        if (code == SwfReader::tagIncomplete)
            return;
        scanPosition_ = scanner.end();
        scanner.setPosition(scanner.end());
        if (code == 1) {
            ++lastLoadedFrame_;
            dispatchClipEvent(256);
        }
    }
}

} // namespace display
