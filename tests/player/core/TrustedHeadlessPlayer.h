#pragma once

#include "display/ScriptPlayer.h"
#include "player/core/PlayerSecurityContexts.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

// A headless player whose content, and every object, is of one trusted local context.
class TrustedHeadlessPlayer final : public HeadlessPlayer
{
public:
    explicit TrustedHeadlessPlayer(ASyncManager& manager) : HeadlessPlayer(manager, nullptr)
    {
        contexts.trustFolder("/trusted");
        content = contexts.contextFor("file:///trusted/room.swf", 10, 0);
    }
    ~TrustedHeadlessPlayer() override { destroying = true; }
    SecurityContext* rootSecurityContext() override { return content; }
    SecurityContext* securityContextOf(legacy::ScriptObject*) override { return content; }

    // Plays the movie a description gives at level 0; its bytes stay here while it plays. False,
    // with the parser's error, when the description does not parse.
    bool playRootMovie(const std::string& description, std::string& error)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            return false;
        rootMovieBytes = writer.build(compression);
        display::ScriptPlayer* movie = movieForLevel(&movieContent().mainList(), 0, false, false);
        movie->pushData(rootMovieBytes.data(), int32_t(rootMovieBytes.size()), true);
        movie->streamComplete();
        return true;
    }

    PlayerSecurityContexts contexts;
    SecurityContext* content = nullptr;
    std::vector<uint8_t> rootMovieBytes;
};

} // namespace player::testing
