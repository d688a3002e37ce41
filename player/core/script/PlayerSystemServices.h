#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api {
class SoundHost;
class URLTransport;
}

namespace display {
class ScriptPlayer;
}

namespace net {
class ConnectionEngine;
class FileReferenceManager;
class LocalConnectionRegistry;
class SocketEngine;
}

namespace storage {
class SharedObjectHost;
}

namespace player {

class PlayerMicrophones;
class PolicyFileManager;
class SecurityContext;
struct SecurityDomainRecord;

// A navigation as navigateToURL queues it: the fields of the player's URL request record.
struct NavigationRequest {
    enum Method : int32_t { kGet = 1, kPost = 2 };

    std::string url;
    std::string window;
    // No body: GET; a body: POST.
    bool hasBody = false;
    std::vector<uint8_t> body;
    int32_t method = kGet;
    std::string headers;
    SecurityContext* requester = nullptr;
    bool navigationAllowed = false;
    bool privileged = false;
};

// One member of the player's legacy capabilities object (System.capabilities of the
// first-generation globals) as the player filled it.
struct CapabilityMember {
    enum Kind : int32_t { kMissing, kBoolean, kString, kNumber, kArray, kOther };

    Kind kind = kMissing;
    bool boolean = false;
    std::string text;
    double number = 0;
    std::vector<CapabilityMember> elements;
};

// A screen of the device in script's pixels: its bounds, the part not covered by system bars,
// and its colour depth.
struct ScreenRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t visibleLeft = 0, visibleTop = 0, visibleRight = 0, visibleBottom = 0;
    int32_t colorDepth = 32;
};

// What the system natives ask of the player beyond the toplevel: the running code's security
// context, the URL policy and request queue, the process's shutdown and a few platform actions.
// The player implements it; until its parts exist, tests stand in recording fakes.
class PlayerSystemServices {
public:
    enum SandboxType : int32_t { kRemote, kLocalWithFile, kLocalWithNetwork, kLocalTrusted, kApplication, kRuntime };
    enum AllowNetworking : int32_t { kNetworkingAll, kNetworkingInternal, kNetworkingNone };
    enum AllowScriptAccess : int32_t { kScriptAccessUnset, kScriptAccessAlways, kScriptAccessNever, kScriptAccessSameDomain };

    virtual ~PlayerSystemServices() = default;

    // --- security contexts ---
    virtual SecurityContext* securityContextOf(display::ScriptPlayer* movie) = 0;
    virtual std::string contextUrl(SecurityContext* context) = 0;
    virtual int32_t sandboxType(SecurityContext* context) = 0;
    virtual bool isPrivilegedContext(SecurityContext* context) = 0;

    // --- URL policy ---
    virtual int32_t allowNetworking() = 0;
    // The scheme policy's code for a URL: 1 allowed, 2-11 a refusal, 0 nothing to say.
    virtual int32_t checkUrlSchemePolicy(const std::string& url, SecurityContext* context, int32_t mode,
                                         bool needsPolicyCheck) = 0;
    // The player's switch that lets content navigate at all.
    virtual bool navigationSwitch() = 0;
    // The hosting page's URL, empty when there is none.
    virtual std::string hostPageUrl() = 0;
    virtual bool isScriptAccessAllowed(SecurityContext* context, bool forWindow) = 0;
    virtual int32_t allowScriptAccess() = 0;

    // --- the URL request queue ---
    // False when the queue refuses the request.
    virtual bool addUrlRequest(const NavigationRequest& request) = 0;
    // Queues the request once a policy check allows it; a refusal queues nothing.
    virtual void checkSandbox(const NavigationRequest& request, const std::vector<std::string>& headerNames,
                              bool needsPolicyCheck) = 0;
    // sendToURL: a loader that ignores its answer, started at once or after the policy check.
    virtual void startFireAndForget(const NavigationRequest& request, const std::vector<std::string>& headerNames,
                                    bool needsPolicyCheck) = 0;

    // --- the application and the process ---
    // An edit command of the focused text (6 clear, 9 cut, 10 copy, 11 paste, 12 select all).
    virtual bool performEditCommand(int32_t code) = 0;
    virtual void showRedrawRegions(bool on, uint32_t color) = 0;
    // System.exit: shared objects are flushed and databases closed before the process ends.
    virtual void flushSharedObjects() = 0;
    virtual void closeDatabases() = 0;

    // --- the application's identity and storage ---
    virtual std::string applicationId() { return std::string(); }
    virtual std::string publisherId() { return std::string(); }
    // The application descriptor's XML text and version as the shell read them; false without one.
    virtual bool applicationDescriptor(std::string& text, std::string& version)
    {
        (void)text, (void)version;
        return false;
    }
    // The publisher identifier the host verified from the application's signature; empty when
    // it verified none.
    virtual std::string verifiedPublisherId() { return std::string(); }
    // Whether the host treats descriptor publisher identifiers as deprecated (they then never
    // conflict with the verified one).
    virtual bool publisherIdDeprecated() { return true; }
    // Whether the application object carries the publisher flag.
    virtual bool applicationUsesPublisherId() { return false; }
    // The digest of the running application's code; false when the host cannot compute one.
    virtual bool applicationHash(std::vector<uint8_t>& hash)
    {
        (void)hash;
        return false;
    }
    // The folder that holds the application's storage directories; empty when it is unknown.
    virtual std::string storageBaseDirectory() { return std::string(); }
    // The folder the application was installed in; empty when it is unknown.
    virtual std::string applicationDirectory() { return std::string(); }
    // The native path of the application's main content, as the shell started it; empty when the
    // shell started none.
    virtual std::string launchedFilePath() { return std::string(); }
    // "<base>/<appid>[.<publisherid>]/Local Store"; empty without a base.
    std::string applicationStorageDirectory()
    {
        const std::string base = storageBaseDirectory();
        if (base.empty())
            return base;
        std::string folder = applicationId();
        if (const std::string publisher = publisherId(); !publisher.empty())
            folder += "." + publisher;
        return base + (base.back() == '/' ? "" : "/") + folder + "/Local Store";
    }
    virtual std::string runtimeVersion() { return std::string(); }
    virtual uint32_t runtimePatchLevel() { return 0; }
    // Whether the application runs on in the background; turning it off ends a background task
    // that runs.
    virtual bool executeInBackground() { return false; }
    virtual void setExecuteInBackground(bool execute) { (void)execute; }

    // --- Security ---
    // The security command of allowDomain (0), allowInsecureDomain (1) or loadPolicyFile (2)
    // with its entries, run for the context.
    virtual void runSecurityCommand(SecurityContext* context, int32_t kind, const std::vector<std::string>& entries)
    {
        (void)context, (void)kind, (void)entries;
    }
    // Security.exactSettings of the context: its value, and whether a policy decision used it.
    virtual bool exactSettings(SecurityContext* context)
    {
        (void)context;
        return true;
    }
    virtual bool exactSettingsUsed(SecurityContext* context)
    {
        (void)context;
        return false;
    }
    virtual void setExactSettings(SecurityContext* context, bool value) { (void)context, (void)value; }
    // The switch's value as a storage domain name uses it: from then on it is locked.
    virtual bool useExactSettings(SecurityContext* context) { return exactSettings(context); }
    // Whether code of the accessor context may script content of the target context. Every
    // context may script its own content.
    virtual bool canAccess(SecurityContext* accessor, SecurityContext* target) { return accessor == target; }

    // --- screens ---
    // The device's screens, the main one first; none where the platform has no screens.
    virtual std::vector<ScreenRecord> screens() { return {}; }
    // The screens that meet the rectangle of script's pixels (edges left..right, top..bottom).
    virtual std::vector<ScreenRecord> screensMeeting(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        (void)left, (void)top, (void)right, (void)bottom;
        return {};
    }

    // --- security domains ---
    // The record of the context's security domain in its default choice; null for code that
    // runs without a security context.
    virtual std::shared_ptr<SecurityDomainRecord> securityDomainRecord(SecurityContext* context)
    {
        (void)context;
        return nullptr;
    }

    // --- capabilities ---
    // A member of the legacy capabilities object, made with the player's legacy globals on first
    // use; kMissing when the object or the member is absent.
    virtual CapabilityMember capabilityMember(const std::string& name)
    {
        (void)name;
        return {};
    }

    // --- shared objects ---
    // The store of the player's shared objects; null while the player keeps none.
    virtual storage::SharedObjectHost* sharedObjectHost() { return nullptr; }

    // --- microphones ---
    // The player's microphones, made on first use; null where the platform offers none.
    virtual PlayerMicrophones* microphones() { return nullptr; }

    // --- sound ---
    // The mixer and this player's side of it for the sound natives; null while there is none.
    virtual api::SoundHost* soundHost() { return nullptr; }

    // --- data loads ---
    // The HTTP and file transport of URLStream and URLLoader; null while the player has none.
    virtual api::URLTransport* urlTransport() { return nullptr; }

    // --- cross-domain policy files ---
    // The player's policy-file manager; null while the player has none, and then nothing is checked.
    virtual PolicyFileManager* policyFiles() { return nullptr; }

    // --- sockets ---
    // The stream socket engine of the socket classes; null while the player has none.
    virtual net::SocketEngine* socketEngine() { return nullptr; }

    // --- local connections ---
    // The local-connection segment of every player of the device, or the user's; null while the
    // player has none.
    virtual net::LocalConnectionRegistry* localConnectionArea(bool perUser) { (void)perUser; return nullptr; }

    // --- server connections ---
    // The connection core of NetConnection; null while the player has none.
    virtual net::ConnectionEngine* connectionEngine() { return nullptr; }

    // --- file references ---
    // The file dialogs and transfers of FileReference; null while the player has none.
    virtual net::FileReferenceManager* fileReferenceManager() { return nullptr; }
};

} // namespace player
