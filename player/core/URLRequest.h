#pragma once

#include "legacy/HeldValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace display {
struct SoundLoadLink;
}

namespace legacy {
class ScriptObject;
}

namespace player {

class CorePlayer;
class LoaderListener;
class SecurityContext;

// A URL that content wants reached, waiting on the player's queue for the next frame step.
class URLRequest
{
public:
    // Low byte: the get-URL flags; higher bits: the request kind.
    enum Flag : uint32_t {
        methodGet = 0x1,
        methodPost = 0x2,
        windowLoad = 0x20,
        clipTarget = 0x40,
        loadVariables = 0x80,
        hiddenLevelImport = 0x100,
        remotingCall = 0x200,
        // A movie's debug-information file, asked for by the movie's loading.
        debugInformation = 0x400,
        dataTextLoad = 0x800,
        dataBinaryLoad = 0x1000,
        dataVariablesLoad = 0x4000,
        // The data kinds: 0x4, 0x80, 0x800, 0x1000, 0x2000 and 0x4000.
        dataKindMask = 0x7884,
    };

    explicit URLRequest(CorePlayer* player);
    ~URLRequest();
    URLRequest(const URLRequest&) = delete;
    URLRequest& operator=(const URLRequest&) = delete;

    void releaseLoaderListener();

    URLRequest* next = nullptr;
    // As the maker wrote it, not yet resolved.
    std::optional<std::string> url;
    // A window name, a level name or a clip path.
    std::optional<std::string> target;
    std::vector<uint8_t> postData;
    // Header lines, or a bare content-type value.
    std::string headers;
    uint32_t flags = 0;
    // The XML or LoadVars object (or remoting call packet) that receives the answer.
    legacy::HeldScriptObject legacyTarget;
    // The clip on which an "asfunction:" URL calls its function.
    legacy::HeldScriptObject callbackTarget;
    LoaderListener* loaderListener = nullptr;
    // A first-generation sound's load: the sound object that waits for the hidden level's movie.
    std::shared_ptr<display::SoundLoadLink> soundLoad;
    SecurityContext* securityContext = nullptr;
    std::string referrerUrl;
    bool userInitiated = false;
    bool privileged = false;
    SecurityContext* callerSecurityContext = nullptr;
    bool keptByMaker = false;
};

} // namespace player
