#include "display/ScriptPlayer.h"

#include "display/LoaderInfo.h"
#include "display/PlayerServices.h"

#include <strings.h>

namespace display {

namespace {

bool isFileUrl(const std::string& url)
{
    return strncasecmp(url.c_str(), "file:", 5) == 0;
}

bool isWrappedContent(int32_t kind)
{
    return kind == ScriptPlayer::Jpeg || kind == ScriptPlayer::Mp3EventSound || kind == ScriptPlayer::Mp3StreamSound
        || kind == ScriptPlayer::Png || kind == ScriptPlayer::Gif || kind == ScriptPlayer::JpegXr
        || kind == ScriptPlayer::QtfTexture;
}

} // namespace

bool ScriptPlayer::checkCodeImport()
{
    if (!loaderInfo_ || loaderInfo_->allowsCodeImport())
        return false;
    LoaderInfo* info = loaderInfo_;
    info->close();
    player_->removeMovie(this);
    loaderInfo_ = nullptr;
    // Later chunks of the refused stream must not reach the parser either.
    parseStatus_ = statusRefused;
    refused_ = true;
    if (info->loadedFromBytes())
        info->throwSecurityError(player_->minimumContentVersion() > 7 ? 3226 : 3015);
    else
        info->dispatchError(3226, requestedUrl_);
    return true;
}

bool ScriptPlayer::runOnceOnlySteps(bool* stop, bool check)
{
    if (!firstTagChecks(stop, check))
        return false;
    blockFirstGenerationMovie();
    if (!chooseSecurityContext(stop))
        return false;
    if (loaderInfo_ && !loaderInfo_->hasContent())
        loaderInfo_->attach(this);
    attributesChecked_ = true;
    if (version_ != 8)
        applyQueryString();
    fileAttributes_ |= ChecksDone;
    if (player_->rootMovie() == this)
        player_->logMessage(0, 66, resolvedUrl_);
    return true;
}

bool ScriptPlayer::firstTagChecks(bool* stop, bool check)
{
    // A whole movie cannot grow: waiting for more of it would keep a short one from ever playing.
    const bool whole = isComplete();
    if (bytesLoaded_ <= 34 && !whole)
        return false;
    SwfReader first;
    first.initFrom(reader_, 8, -1);
    first.readRect();
    if (bytesLoaded_ - first.position() < 10 && !whole)
        return false;
    first.setPosition(first.position() + 4);
    int32_t length = 0;
    const int code = first.readTagHeader(bytesLoaded_, &length);
    if (code == SwfReader::tagMalformed || first.error())
        return false;
    if (code == SwfReader::tagIncomplete) {
        const uint8_t* header = first.data() + first.position();
        const bool attributesPending = bytesLoaded_ - first.position() >= 2 && ((header[0] | header[1] << 8) >> 6) == 69;
        return !attributesPending;
    }
    if (code != 69 || length < 4)
        return true;
    fileAttributes_ = first.readU32();
    if (fileAttributes_ & ScriptVersion3) {
        if (!loadedByLegacyScript())
            isQS3_ = true;
        if (version_ <= 8 && contentKind_ == MovieOrText)
            player_->reportBadContent();
    } else if (check && !player_->isPrimaryPlayer()) {
        player_->reportBadContent();
    }
    if ((fileAttributes_ & NoReload) && loaderInfo_ && loaderInfo_->isReload()) {
        loaderInfo_->dispatchError(3764, requestedUrl_);
        if (stop)
            *stop = true;
        loaderInfo_->close();
        return false;
    }
    return true;
}

void ScriptPlayer::blockFirstGenerationMovie()
{
    if (isQS3_ || !loaderInfo_)
        return;
    bool blocked;
    if (loaderInfo_->loaderInApplicationSandbox()) {
        blocked = player_->scriptDisabledQvm1Loading();
    } else {
        switch (player_->disableQvm1LoadingSetting()) {
        case 0: blocked = player_->scriptDisabledQvm1Loading(); break;
        case 1: blocked = true; break;
        default: blocked = false; break;
        }
    }
    if (!blocked)
        return;
    LoaderInfo* info = loaderInfo_;
    info->close();
    player_->removeMovie(this);
    loaderInfo_ = nullptr;
    if (info->loadedFromBytes())
        info->throwSecurityError(2111);
    else
        info->dispatchError(2111, requestedUrl_);
}

bool ScriptPlayer::chooseSecurityContext(bool* stop)
{
    if (isWrappedContent(contentKind_) || layer_ == 15999 || layer_ > 0x7EFFFFFC)
        return true;
    const bool fileUrl = isFileUrl(requestedUrl_);
    sandboxKind_ = fileUrl && (fileAttributes_ & UsesNetwork) ? 2 : 1;
    // Local-with-filesystem and local-with-networking movies cannot load each other.
    const bool mixed = fileUrl && player_->enforcesLocalSandboxes() && requesterSandboxKind_ != 0
        && requesterSandboxKind_ != sandboxKind_;
    if (!mixed)
        return true;
    if (!loaderInfo_) {
        if (stop)
            *stop = true;
        return false;
    }
    LoaderInfo* info = loaderInfo_;
    info->close();
    player_->removeMovie(this);
    info->dispatchError(2140, requestedUrl_);
    loaderInfo_ = nullptr;
    return false;
}

bool ScriptPlayer::queryStringOf(const std::string& url, std::string& query)
{
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '#')
            return false;
        if (url[i] == '?') {
            query = url.substr(i + 1);
            return true;
        }
    }
    return false;
}

void ScriptPlayer::applyQueryString()
{
    if (version_ != 8 && queryApplied_)
        return;
    queryApplied_ = true;
    std::string query;
    if (player_ && queryStringOf(requestedUrl_, query))
        player_->decodeVariables(this, query);
}

void ScriptPlayer::applyMovieParameters()
{
    const std::string parameters = player_->takeMovieParameters();
    if (!parameters.empty())
        player_->decodeVariables(this, parameters);
}

} // namespace display
