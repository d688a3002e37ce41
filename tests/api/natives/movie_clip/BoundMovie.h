#pragma once

// A movie made from a description and loaded into a timeline, with a script MovieClip bound to its
// main timeline on the first frame; the clip's frame scripts run through the script core's queue.

#include "tests/display/RecordingPlayer.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace api::testing {

class BoundMovie {
public:
    // The clip is a new MovieClip of the core; it stays bound until unload or the next load.
    void load(player::PlayerQvmCore* core, const char* description, MovieClipObject* clip)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        unload();
        services_.core = core;
        loaded_ = std::make_unique<display::ScriptPlayer>(&services_);
        services_.root = loaded_.get();
        displaytest::deliver(*loaded_, writer.build(tools::MovieWriter::Compression::None));
        display::SObject* root = loaded_->displayObject();
        if (!root)
            throw std::logic_error("the movie placed no root");
        root->name = "root";
        clip->bindNode(root);
        clip_ = clip;
    }
    // Before the core goes: the clip lets its node go first.
    void unload()
    {
        if (clip_)
            clip_->unbindNode();
        clip_ = nullptr;
        loaded_.reset();
    }
    display::ScriptPlayer& timeline() { return *loaded_; }

private:
    // The recording player with the test's script core behind it.
    class QueuePlayer : public displaytest::RecordingPlayer {
    public:
        player::PlayerQvmCore* core = nullptr;
        display::ScriptVmServices* vmCore() override { return core; }
        display::ScriptVmServices* ensureVmCore() override { return core; }
    };

    QueuePlayer services_;
    std::unique_ptr<display::ScriptPlayer> loaded_;
    MovieClipObject* clip_ = nullptr;
};

} // namespace api::testing
