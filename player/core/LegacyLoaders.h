#pragma once

// The first-generation natives that move data between script and the network: XML text into
// node records (class 300), variables loaded, sent and decoded (class 301), and the clip
// loader (class 112). Each turns its arguments into a request of the player's URL queue; what
// the response does to its objects is the request processing's.
#include "legacy/LegacyNativeCall.h"
#include "player/core/NetworkServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace player {

class CorePlayer;
class SecurityContext;
struct PolicyCheckRequest;

// The check of whether code of the context may read the URL that first-generation loads take; the
// caller completes it.
std::unique_ptr<PolicyCheckRequest> policyCheckOf(CorePlayer& player, SecurityContext* context, const std::string& url);

// Class 15, method 0: whether code of the object's security context may read the URL, by the
// policy check loads take; the object's listeners hear "onResolveSuccess" or "onResolveFailure"
// with the URL.
class LegacyUrlResolution {
public:
    static constexpr int32_t kClassNumber = 15;
    static void dispatch(legacy::LegacyNativeCall& call);
};

// Class 300: text, array, ignore-white flag. The array gets one object per node ("type",
// "value", "empty", "attrs"); the result is 0 at the end of the text, else the parser's status.
class LegacyXmlParse {
public:
    static constexpr int32_t kClassNumber = 300;
    static void dispatch(legacy::LegacyNativeCall& call);
};

// Class 301: load (0), send (1), sendAndLoad (2) and decode (3) of URL-encoded variables.
class LegacyVariableLoad {
public:
    static constexpr int32_t kClassNumber = 301;
    enum Method : int32_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };

    static void dispatch(legacy::LegacyNativeCall& call);
    // A request that needed a policy check first: queued when allowed; when refused its target
    // object hears "onData" with undefined.
    static void policyCheckDone(PolicyCheckRequest& check, bool allowed);
};

// Class 112: the MovieClipLoader's constructor (0), loadClip (100), getProgress (101) and
// unloadClip (102).
class LegacyClipLoader {
public:
    static constexpr int32_t kClassNumber = 112;
    // The object kind of a clip loader.
    static constexpr int kKind = 22;
    enum Method : int32_t { kConstruct = 0, kLoadClip = 100, kGetProgress = 101, kUnloadClip = 102 };

    static void dispatch(legacy::LegacyNativeCall& call);
    // Queues a load that waited for its policy check, whatever the answer: the load itself is
    // checked again when it runs.
    static void policyCheckDone(PolicyCheckRequest& check, bool allowed);
};

// The record of one clip-loader load: the loader object (kept while the load runs), the slash
// path of the target clip or the target level (-1 for a clip), as the load's events find them.
class ClipLoaderListener final : public LoaderListener {
public:
    ClipLoaderListener(legacy::ScriptObject* loader, std::string targetPath, int32_t targetLevel)
    {
        object = loader;
        path = std::move(targetPath);
        level = targetLevel;
    }
    void release() override { delete this; }
    const std::string& targetPath() const { return path; }
};

// Queues a first-generation sound's load into the hidden level with the load flags, behind a
// policy-file check when asked (queued whatever its answer); false when the scheme is refused.
bool queueSoundLoad(CorePlayer& player, const std::string& url, uint32_t flags, bool checkPolicyFile,
                    std::shared_ptr<display::SoundLoadLink> link, int32_t level);

} // namespace player
