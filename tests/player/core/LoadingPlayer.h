#pragma once

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "platform/host/testing/Recorder.h"
#include "player/core/URLRequest.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tests/player/core/RecordingNetwork.h"

#include <map>
#include <string>

namespace player::testing {

// The movie side outlives the player core, whose end deletes the movies that call it.
struct RecordingMovieSide
{
    displaytest::RecordingPlayer movieSide;
};

// A headless player over the recording network whose script side records what it is asked to
// do: "onData" calls, "onLoadError" broadcasts, "asfunction:" calls and host commands. Clips are
// found by path in `clips`; every object answers `objectContext`.
class LoadingPlayer final : public RecordingMovieSide, public HeadlessPlayer
{
public:
    LoadingPlayer(ASyncManager& manager, SandboxType sandbox, const std::string& contentUrl)
        : HeadlessPlayer(manager, nullptr)
        , content(sandbox, contentUrl)
    {
        network = &recordingNetwork;
        recordingNetwork.resolve(contentUrl, nullptr, content.identity);
        securityContext = &content;
        objectContext = &content;
        rootContentVersion = 10;
    }
    ~LoadingPlayer() override { destroying = true; }

    bool hostCommand(const char* command, const char* argument) override
    {
        calls.record("hostCommand", {command, argument});
        return false;
    }
    void callOnDataUndefined(legacy::ScriptObject* target) override { calls.record("onData", {nameOf(target)}); }
    void broadcastLoadError(URLRequest& request) override
    {
        calls.record("onLoadError", {request.target.value_or(""), "IllegalRequest", "0"});
    }
    void callFunctionUrl(legacy::ScriptObject* clip, const std::string& function, const std::string* argument) override
    {
        calls.record("asfunction", {nameOf(clip), function, argument ? *argument : "<none>"});
    }
    legacy::ScriptObject* findClipByPath(const std::string& path, SecurityContext*) override
    {
        auto found = clips.find(path);
        return found == clips.end() ? nullptr : found->second;
    }
    SecurityContext* securityContextOf(legacy::ScriptObject*) override { return objectContext; }
    display::PlayerServices* movieServices() override { return &movieSide; }

    // A request of the content with the URL and target, made as the content's code makes it.
    URLRequest* request(const std::string& url, std::optional<std::string> target = std::nullopt, uint32_t flags = 0)
    {
        auto* made = new URLRequest(this);
        made->url = url;
        made->target = std::move(target);
        made->flags = flags;
        made->securityContext = &content;
        return made;
    }
    std::string nameOf(legacy::ScriptObject* object) const
    {
        if (object == &xml)
            return "xml";
        if (object == &otherXml)
            return "otherXml";
        if (object == &clip)
            return "clip";
        return object ? "?" : "null";
    }

    RecordingNetwork recordingNetwork;
    RecordingSecurityContext content;
    SecurityContext* objectContext = nullptr;
    legacy::LegacyContext legacyContext {8};
    legacy::ScriptObject xml {legacyContext};
    legacy::ScriptObject otherXml {legacyContext};
    legacy::ScriptObject clip {legacyContext};
    std::map<std::string, legacy::ScriptObject*> clips;
    platform::host::testing::Recorder calls;

protected:
    void record(const char* name, std::vector<std::string> arguments) override
    {
        // The platform-player lookup is plumbing; the operations made through it are what counts.
        if (std::string(name) != "platformPlayer")
            calls.record(name, std::move(arguments));
    }
};

} // namespace player::testing
