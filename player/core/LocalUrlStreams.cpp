#include "player/core/LocalUrlStreams.h"

#include "player/core/PolicyFileManager.h"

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

bool hasScheme(const std::string& text)
{
    size_t colon = text.find(':');
    return colon != std::string::npos && colon < text.find_first_of("/?#");
}

// The base's folder joined with a relative text; a text from '/' replaces the base's path.
std::string joinRelative(const std::string& base, const std::string& relative)
{
    size_t authority = base.find("//");
    size_t root = authority != std::string::npos ? base.find('/', authority + 2)
                  // "app:/dir/movie.swf" and the like: no authority, the path starts after the scheme.
                  : hasScheme(base) ? base.find('/', base.find(':'))
                                    : std::string::npos;
    if (root == std::string::npos)
        return base.empty() ? relative : base + (relative.rfind('/', 0) == 0 ? "" : "/") + relative;
    if (relative.rfind('/', 0) == 0)
        return base.substr(0, root) + relative;
    std::string folder = base.substr(0, base.find_first_of("?#"));
    return folder.substr(0, folder.rfind('/') + 1) + relative;
}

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
    if (base)
        out.kind = base->kind;
    out.url = base && !hasScheme(text) ? joinRelative(base->url, text) : text;
    out.valid = !out.url.empty();
    const char* rest = skipWrapperSchemes(out.url.c_str());
    if (const char* path = skipPrefixNoCase(rest, "file://")) {
        out.kind = UrlResolution::file;
        out.path = path;
        return;
    }
    struct Scheme
    {
        const char* prefix;
        int32_t kind;
        int32_t port;
    };
    // Socket addresses keep the kind they had; only their host and port matter.
    static constexpr Scheme schemes[] = {
        {"https:", UrlResolution::network, 443}, {"http:", UrlResolution::network, 80}, {"ftp:", UrlResolution::ftp, 80},
        {"rtmp:", UrlResolution::rtmp, -1},      {"xmlsocket:", -1, -1},               {"tlssocket:", -1, -1},
        {"app:", UrlResolution::app, -1},        {"app-storage:", UrlResolution::appStorage, -1},
    };
    for (const Scheme& scheme : schemes) {
        const char* after = skipPrefixNoCase(rest, scheme.prefix);
        if (!after)
            continue;
        if (scheme.kind >= 0)
            out.kind = scheme.kind;
        out.port = scheme.port;
        while (*after == '/')
            ++after;
        std::string authority(after, std::strcspn(after, "/?#"));
        out.path = after + authority.size();
        if (size_t colon = authority.find(':'); colon != std::string::npos) {
            out.port = std::atoi(authority.c_str() + colon + 1);
            authority.erase(colon);
        }
        if (scheme.kind != UrlResolution::app && scheme.kind != UrlResolution::appStorage)
            out.host = authority;
        return;
    }
    out.path = rest;
}

void resolvePathText(const std::string& path, UrlResolution& out)
{
    resolveUrlText(hasScheme(path) || path.empty() ? path : "file://" + path, nullptr, out);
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
    return canonicalIpv4Host(host, canonical);
}

void LocalUrlStreams::requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check)
{
    if (policyFiles_)
        return policyFiles_->checkRequest(std::move(check));
    check->complete(false);
}

bool canonicalIpv4Host(const std::string& host, std::string& canonical)
{
    unsigned parts[4];
    int consumed = 0;
    if (std::sscanf(host.c_str(), "%3u.%3u.%3u.%3u%n", &parts[0], &parts[1], &parts[2], &parts[3], &consumed) != 4
        || size_t(consumed) != host.size())
        return false;
    for (unsigned part : parts) {
        if (part > 255)
            return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    canonical = text;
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
