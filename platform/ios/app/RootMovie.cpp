#include "platform/ios/app/RootMovie.h"

#include "platform/ios/shell/RuntimeSecurityHost.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

} // namespace

bool RootMovie::read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[kReadChunk];
    while (size_t count = std::fread(chunk, 1, sizeof chunk, file))
        bytes.insert(bytes.end(), chunk, chunk + count);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = "cannot read '" + path + "'";
    return !failed;
}

display::ScriptPlayer* RootMovie::load(player::CorePlayer& player, const std::vector<uint8_t>& bytes, const std::string& path,
                                       std::string& error, const std::string& url, bool playCut)
{
    display::ScriptPlayer* root = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
    // A movie played from its file is the application's root content, its folder the
    // application's: it runs in the application sandbox, as an installed application's does.
    const std::string movieUrl = url.empty() ? RuntimeSecurityHost::applicationUrl(path.substr(path.rfind('/') + 1)) : url;
    root->setUrls(movieUrl, movieUrl);
    player.rootMovieUrl = movieUrl;
    for (size_t at = 0; at < bytes.size(); at += kReadChunk)
        root->pushData(bytes.data() + at, int32_t(std::min(kReadChunk, bytes.size() - at)), at == 0);
    root->streamComplete();
    if (bytes.empty() || !root->headerRead()) {
        error = "'" + path + "' is not a movie";
        return nullptr;
    }
    if (player.fatalError || root->refused()) {
        error = "'" + path + "' is damaged: its tags cannot be read";
        return nullptr;
    }
    if (!root->isComplete() && !playCut) {
        error = "'" + path + "' is cut short: " + std::to_string(root->bytesLoaded()) + " of " + std::to_string(root->declaredLength()) +
                " bytes";
        return nullptr;
    }
    return root;
}

int64_t RootMovie::missingBytes(const display::ScriptPlayer& root)
{
    return root.isComplete() ? 0 : std::max<int64_t>(0, int64_t(root.declaredLength()) - int64_t(root.bytesLoaded()));
}

} // namespace platform
