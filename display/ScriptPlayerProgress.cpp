#include "display/ScriptPlayer.h"

#include "display/DiagnosticsServices.h"
#include "display/LoaderInfo.h"
#include "display/MovieDecompressor.h"
#include "display/PlayerServices.h"
#include "display/ReaderBuffer.h"
#include "platform/host/core/Utf8.h"

#include <algorithm>
#include <strings.h>

namespace display {

void ScriptPlayer::advanceLoading()
{
    if (!player_)
        return;
    if (flags_ & WaitedForData) {
        flags_ &= uint16_t(~WaitedForData);
        if (!(flags_ & Playing))
            gotoFrame(pendingFrame_);
    }
    if (reader_.data()) {
        scanDebugTags();
        DiagnosticsServices* diagnostics = player_->diagnostics();
        if (debugTagScan_ || (diagnostics && diagnostics->waitingForDebugFile(this)))
            return;
    }
    const bool rootBeforeFirstFrame = player_->rootMovie() == this && !player_->firstFrameShown();
    if (rootBeforeFirstFrame && violatesNoSniff()) {
        player_->setFatalError(true);
        return;
    }
    if (rootBeforeFirstFrame || (loadFlags_ & ShownLikeRoot) || extensionLibrary_)
        buildFirstFrame();
    else
        postLoadEvent();
}

void ScriptPlayer::buildFirstFrame()
{
    if (utf8CheckActive_)
        return;
    bool built = false;
    if (!decompressor_) {
        built = seekFrame(0, true) == 0 || isComplete();
    } else if (lastLoadedFrame_ >= 0 || isComplete()) {
        seekFrame(0, true);
        built = true;
    }
    if (player_->shuttingDown())
        return;
    if (built && !extensionLibrary_)
        player_->startPlay(this);
    player_->recalcStageLayout(2);
}

void ScriptPlayer::postLoadEvent()
{
    if ((flags_ & LoadEventSuppressed) || loadEventSent_)
        return;
    if (lastLoadedFrame_ < 0 && (!isComplete() || !reader_.data()))
        return;
    loadEventSent_ = true;
    dispatchClipEvent(1);
}

void ScriptPlayer::scanDebugTags()
{
    const uint8_t* bytes = reader_.data();
    const int32_t present = std::min(declaredLength_, bytesLoaded_);
    const bool text = present >= 3 && bytes && bytes[0] == '<' && bytes[1] == '?';
    if (!isMovieSignature(bytes, present) && !text) {
        debugTagScan_ = false;
        return;
    }
    if (!debugTagScan_ || !headerRead_)
        return;
    SwfReader scanner;
    scanner.initFrom(reader_, firstTagPosition_, -1);
    for (;;) {
        int32_t length = 0;
        const int code = scanner.readTagHeader(bytesLoaded_, &length);
        if (code == SwfReader::tagIncomplete)
            return;
        if (code == SwfReader::tagMalformed || scanner.error()) {
            player_->reportBadContent();
            return;
        }
        if (code == 1) {
            debugTagScan_ = false;
            return;
        }
        if (code == 63 || code == 64) {
            debugTagScan_ = false;
            const int kind = isQS3_ ? 1 : 0;
            const int playerKind = player_->debuggingScriptKind();
            if (playerKind == 2) {
                player_->setDebuggingScriptKind(kind);
                requestDebugFile();
            } else if (playerKind == kind) {
                requestDebugFile();
            }
            return;
        }
        scanner.setPosition(scanner.end());
    }
}

std::string ScriptPlayer::debugFileUrl(const std::string& movieUrl)
{
    const size_t query = movieUrl.find('?');
    if (query != std::string::npos) {
        if (query >= 4 && movieUrl.compare(query - 4, 4, ".swf") == 0) {
            std::string url = movieUrl;
            url[query - 1] = 'd';
            return url;
        }
        return movieUrl.substr(0, query) + ".swd" + movieUrl.substr(query);
    }
    if (movieUrl.size() >= 4 && movieUrl.compare(movieUrl.size() - 4, 4, ".swf") == 0)
        return movieUrl.substr(0, movieUrl.size() - 1) + "d";
    return movieUrl + ".swd";
}

void ScriptPlayer::requestDebugFile()
{
    if (isQS3_ || requestedUrl_.empty() || strncasecmp(requestedUrl_.c_str(), "res://RESOURCE_ID_", 18) == 0)
        return;
    player_->queueUrlRequest(debugFileUrl(requestedUrl_), 0x400, this);
}

void ScriptPlayer::notifyProgress(int32_t bytes)
{
    if (loaderInfo_)
        loaderInfo_->progress(bytes);
}

void ScriptPlayer::streamDone(uint32_t resultFlags, int32_t contentVersion)
{
    const bool success = resultFlags & 1;
    if (holdMode_ && success && !player_->shuttingDown()) {
        completionHeld_ = true;
        return;
    }
    if (success && (loadFlags_ & StreamedSound)) {
        if (streamRing_)
            closeMp3Stream();
        if (player_ && !soundTail_.empty())
            player_->soundLoadBytes(this, soundTail_.data(), int32_t(soundTail_.size()), 4);
    }
    if (decompressor_) {
        decompressor_->release();
        decompressor_.reset();
        if (utf8CheckActive_) {
            // A short zlib "movie" that is valid UTF-8 throughout is text in disguise.
            player_->reportBadContent();
            return;
        }
    }
    if (dataTarget_ != DataTarget::None) {
        deliverData(success, contentVersion);
        delete this;
        return;
    }
    if (success) {
        if (immediatePlay_)
            advanceTo(frameCount_);
        else
            dispatchClipEvent(256);
    }
    streamStartTime_ = -1;
    if (soundLoad_ && player_ && !player_->shuttingDown()) {
        // A sound load succeeds only with a sound in it: a page of an error status is none.
        const bool sound = contentKind_ == Mp3EventSound || contentKind_ == Mp3StreamSound;
        player_->soundLoadDone(this, success && sound);
    }
    if (success) {
        if (!loadEventSent_ && !(flags_ & LoadEventSuppressed)) {
            loadEventSent_ = true;
            dispatchClipEvent(1);
        }
        loadCompleted_ = true;
        ++loadCounter_;
    }
    if (!loaderInfo_ || player_->shuttingDown())
        return;
    if (!success) {
        loaderInfo_->dispatchError(streamOpened_ ? 2036 : 2035, requestedUrl_);
        return;
    }
    loaderInfo_->complete();
    const ScriptPlayer* root = player_->rootMovie();
    const int32_t rootVersion = root ? root->swfVersion() : 0;
    if (contentKind_ == NotSniffed || (rootVersion > 12 && declaredLength_ == -1))
        loaderInfo_->dispatchError(2124, requestedUrl_);
}

void ScriptPlayer::deliverData(bool success, int32_t contentVersion)
{
    ReaderBuffer* buffer = reader_.buffer();
    const bool hasData = success && buffer && buffer->mutableData() && bytesLoaded_ > 0 && buffer->capacity() > bytesLoaded_;
    std::string text;
    if (hasData) {
        buffer->mutableData()[bytesLoaded_] = 0;
        // Below version 6 the text is the raw bytes, in the player's multibyte encoding.
        if (contentVersion < 6)
            text.assign(reinterpret_cast<const char*>(buffer->data()), size_t(bytesLoaded_));
        else
            decodeLoadedText(buffer->data(), bytesLoaded_, text);
    }
    if (dataTarget_ == DataTarget::Object) {
        reader_.releaseBuffer();
        if (!player_->shuttingDown())
            player_->callOnData(this, hasData ? &text : nullptr);
    } else if (success) {
        const int32_t level = dataTarget_ == DataTarget::Level ? targetLevel_ : player_->levelOfTargetPath(targetPath_);
        if (ScriptPlayer* target = level >= 0 ? player_->findMovieByLevel(level) : nullptr) {
            player_->decodeVariables(target, text);
            target->dispatchClipEvent(256);
        }
    }
    dataTarget_ = DataTarget::None;
    dataReceiver_ = nullptr;
}

bool ScriptPlayer::decodeLoadedText(const uint8_t* bytes, int32_t length, std::string& text)
{
    text.clear();
    if (!bytes || length <= 0)
        return false;
    const bool hasMark = length >= 2 && bytes[0] != 0 && bytes[1] != 0;
    if (hasMark && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        const bool bigEndian = bytes[0] == 0xFE;
        for (int32_t i = 2; i + 1 < length; i += 2) {
            uint32_t unit = bigEndian ? uint32_t(bytes[i] << 8 | bytes[i + 1]) : uint32_t(bytes[i] | bytes[i + 1] << 8);
            if (unit == 0)
                break;
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
                const uint32_t low = bigEndian ? uint32_t(bytes[i + 2] << 8 | bytes[i + 3]) : uint32_t(bytes[i + 2] | bytes[i + 3] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            platform::host::appendUtf8(text, unit);
        }
        return true;
    }
    if (hasMark && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text.assign(reinterpret_cast<const char*>(bytes + 3), size_t(length - 3));
        return true;
    }
    text.assign(reinterpret_cast<const char*>(bytes), size_t(length));
    return true;
}

} // namespace display
