#include "player/core/LocalUrlStreams.h"

#include "player/core/PolicyFileManager.h"

#include "net/security/IpAddress.h"

#include "display/ScriptPlayer.h"
#include "player/CStringFunctions.h"
#include "player/CTFile.h"
#include "player/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/URLPolicy.h"
#include "player/core/URLRequest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace player {

namespace {

// The local path of a file URL: the authority dropped, escapes decoded, query and fragment cut.
std::string filePath(const std::string& url)
{
    const char* rest = skipPrefixNoCase(url.c_str(), "file://");
    if (!rest)
        return {};
    std::string path(rest, std::strcspn(rest, "?#"));
    path.erase(0, path.find('/'));
    return percentDecoded(path);
}

} // namespace

void resolveUrlText(const std::string& text, const UrlResolution* base, UrlResolution& out)
{
    out = UrlResolution();
    out.set(text, base);
    out.valid = !out.url.empty();
}

void resolvePathText(const std::string& path, UrlResolution& out)
{
    out = UrlResolution();
    out.setFromPath(path, true, true);
    out.valid = !out.url.empty();
}

class LocalUrlStreams::FileStream final : public URLStream
{
public:
    bool started() const override { return file != nullptr; }
    void setProviderTimeoutMs(int32_t) override {}
    void closeMessageTarget() override { closed = true; }
    void noteDataArrived() override {}

    // A data movie deletes itself when its load ends; one whose load never ended goes here.
    ~FileStream() override
    {
        display::ScriptPlayer* movie = consumer();
        if (!loadDone && movie && movie->dataTarget() != display::ScriptPlayer::DataTarget::None)
            delete movie;
    }

    std::unique_ptr<CTFile> file;
    bool opened = false;
    bool closed = false;
};

LocalUrlStreams::LocalUrlStreams(CorePlayer& player, CTFileManager& files, size_t chunkSize)
    : player_(player)
    , files_(files)
    , chunkSize_(chunkSize ? chunkSize : kDefaultChunkSize)
{
}

LocalUrlStreams::~LocalUrlStreams() = default;

void LocalUrlStreams::resolve(const std::string& text, const UrlResolution* base, UrlResolution& out)
{
    resolveUrlText(text, base, out);
}

display::ScriptPlayer* LocalUrlStreams::makeConsumer(const URLStreamStart& start)
{
    const LoadTarget& target = start.target;
    if (start.flags & URLRequest::hiddenLevelImport)
        return player_.newLoaderMovie(target.level);
    if (!(start.flags & URLRequest::loadVariables) && target.kind == LoadTarget::levelTarget)
        return player_.movieForLevel(player_.levels ? player_.levels->displayList() : nullptr, target.level, false, false);
    if (!(start.flags & URLRequest::loadVariables) && target.kind == LoadTarget::clipPathTarget) {
        SecurityContext* context = start.requester ? start.requester->context : nullptr;
        return player_.movieForClipTarget(player_.findClipTimelineByPath(target.path, context));
    }
    if (!(start.flags & URLRequest::loadVariables))
        return nullptr;
    // Variables and data loads: a movie of its own that feeds the target.
    display::ScriptPlayer* movie = player_.newMovieForUrl(start.url);
    switch (target.kind) {
    case LoadTarget::levelTarget:
        movie->setLevelTarget(target.level);
        break;
    case LoadTarget::clipPathTarget:
        movie->setPathTarget(target.path);
        break;
    default:
        movie->setObjectTarget();
        break;
    }
    return movie;
}

URLStream* LocalUrlStreams::startStream(URLStreamStart start)
{
    auto stream = std::make_unique<FileStream>();
    stream->flags = start.flags;
    stream->contentVersion = start.contentVersion;
    stream->securityContext = start.requester ? start.requester->context : nullptr;
    UrlResolution url;
    resolveUrlText(start.url, nullptr, url);
    std::string path = url.kind == UrlResolution::file ? filePath(url.url) : std::string();
    if (!path.empty())
        stream->file = files_.openForRead(path.c_str());
    if (stream->file) {
        display::ScriptPlayer* consumer = makeConsumer(start);
        if (consumer)
            consumer->setUrls(start.url, url.url);
        stream->setConsumer(consumer);
    }
    // Local loads report nothing to a loader listener.
    if (start.listener)
        start.listener->release();
    streams_.push_back(std::move(stream));
    return streams_.back().get();
}

bool validHeaderText(const std::string& headers)
{
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (!line.empty() && (colon == 0 || colon == std::string::npos))
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool LocalUrlStreams::validHeaderLines(const std::string& headers)
{
    return validHeaderText(headers);
}

bool LocalUrlStreams::canonicalIpHost(const std::string& host, std::string& canonical)
{
    return canonicalIpLiteral(host, canonical);
}

void LocalUrlStreams::requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check)
{
    if (policyFiles_)
        return policyFiles_->checkRequest(std::move(check));
    check->complete(false);
}

bool canonicalIpLiteral(const std::string& host, std::string& canonical)
{
    net::IpAddress address;
    if (!address.parse(host, true))
        return false;
    canonical = address.toString();
    return true;
}

bool LocalUrlStreams::pump()
{
    std::vector<uint8_t> chunk(chunkSize_);
    // Loads started while delivering wait for the next pump.
    size_t count = streams_.size();
    std::vector<bool> finished(count, false);
    for (size_t i = 0; i < count; ++i) {
        FileStream& stream = *streams_[i];
        if (stream.closed || !stream.file) {
            finished[i] = true;
            continue;
        }
        if (!stream.opened) {
            stream.opened = true;
            if (!player_.streamOpened(stream)) {
                finished[i] = true;
                continue;
            }
        }
        size_t read = 0;
        if (!stream.file->read(chunk.data(), chunk.size(), &read)) {
            player_.onStreamFailed(stream);
            finished[i] = true;
            continue;
        }
        if (read > 0)
            player_.onStreamData(stream, chunk.data(), int32_t(read));
        if (read < chunk.size()) {
            player_.streamComplete(stream);
            finished[i] = true;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (i >= count || !finished[i])
            streams_[kept++] = std::move(streams_[i]);
    }
    streams_.resize(kept);
    return !streams_.empty();
}

} // namespace player
