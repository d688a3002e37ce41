#pragma once

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "platform/host/testing/Recorder.h"
#include "display/ScriptPlayer.h"
#include "player/core/PlayerSecurityContexts.h"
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
// found by path in `clips`; every object answers `objectContext`. The content's context comes
// from a real security table, its sandbox from its URL: "/trusted" is a trusted folder.
class LoadingPlayer final : public RecordingMovieSide, public HeadlessPlayer
{
public:
    static constexpr const char* kTrustedFolder = "/trusted";

    LoadingPlayer(ASyncManager& manager, const std::string& contentUrl, uint32_t fileAttributes = display::ScriptPlayer::ScriptVersion3,
                  CTGlobals* globals = nullptr)
        : HeadlessPlayer(manager, nullptr, globals)
    {
        network = &recordingNetwork;
        contexts.trustFolder(kTrustedFolder);
        setContent(contextAt(contentUrl, 10, fileAttributes));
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
    void callLoadListener(LoaderListener&, const char* method, display::ScriptPlayer*, const char* code, int64_t first, int64_t second) override
    {
        if (code)
            calls.record(method, {code, std::to_string(first)});
        else
            calls.record(method, {std::to_string(first), std::to_string(second)});
    }
    void callHttpStatus(display::ScriptPlayer*, int32_t status) override { calls.record("onHTTPStatus", {std::to_string(status)}); }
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
    // The content's, the root movie's and every object's context become this one.
    void setContent(SecurityContext* context)
    {
        content = context;
        objectContext = context;
    }
    SecurityContext* rootSecurityContext() override { return content; }
    SecurityContext* contextAt(const std::string& url, int32_t version = 10,
                               uint32_t fileAttributes = display::ScriptPlayer::ScriptVersion3)
    {
        return contexts.contextFor(url, version, fileAttributes);
    }
    // Local content that asks for the network.
    SecurityContext* networkContextAt(const std::string& url)
    {
        return contextAt(url, 10, display::ScriptPlayer::ScriptVersion3 | display::ScriptPlayer::UsesNetwork);
    }
    display::PlayerServices* movieServices() override { return &movieSide; }

    // A request of the content with the URL and target, made as the content's code makes it.
    URLRequest* request(const std::string& url, std::optional<std::string> target = std::nullopt, uint32_t flags = 0)
    {
        auto* made = new URLRequest(this);
        made->url = url;
        made->target = std::move(target);
        made->flags = flags;
        made->securityContext = content;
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
    PlayerSecurityContexts contexts;
    SecurityContext* content = nullptr;
    SecurityContext* objectContext = nullptr;
    legacy::LegacyContext legacyContext {8};
    legacy::ScriptObject& xml = *legacyContext.newObject();
    legacy::ScriptObject& otherXml = *legacyContext.newObject();
    legacy::ScriptObject& clip = *legacyContext.newObject();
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
