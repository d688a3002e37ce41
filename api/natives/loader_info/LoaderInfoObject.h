#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "display/LoaderInfo.h"

#include <cstdint>

namespace display {
class SObject;
class ScriptPlayer;
}

namespace player {
struct ScriptPlayerHandle;
}

namespace api {

class LoaderObject;

// What a movie or image that was loaded tells script: its URLs, sizes, versions, content type and
// byte counts, and the dispatcher of its uncaught errors. The player's movies each have one; a
// Loader's is the target of every event of its loads. The facts are read from the movie at "init";
// before that the size and version getters throw 2099.
class LoaderInfoObject : public EventDispatcherObject, public display::LoaderInfo {
public:
    LoaderInfoObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~LoaderInfoObject() override;

    // Constructed through its class in the toplevel, bound to the movie (counted) and its loader.
    static LoaderInfoObject* create(player::PlayerToplevel* toplevel, display::ScriptPlayer* movie, vm::VMObject* loader);

    // The movie while it lives; a movie that went is let go of here.
    display::ScriptPlayer* movie();
    void bind(display::ScriptPlayer* movie, vm::VMObject* loader);
    // Ready: the facts are read from the movie and "init" is dispatched; without a movie nothing is.
    void init();
    bool ready() const { return ready_; }
    // Back to before any load: no movie, nothing known.
    void reset();
    // How the loader's current load came: from bytes (refusals are thrown to the loading script)
    // or from a URL (they are dispatched).
    void setLoadedFromBytes(bool fromBytes) { fromBytes_ = fromBytes; }
    // The parameters a loader's context gave, which _getArgs answers from then on.
    void setParameters(vm::VMObject* parameters);
    // Where the loader's stream asked and where it was answered from.
    void setRedirected(const std::string& requestUrl, const std::string& responseUrl);
    vm::VMObject* uncaughtErrorEvents() const { return uncaughtErrorEvents_; }

    // --- natives of LoaderInfo ---
    vm::String* get_loaderURL();
    vm::String* get_url();
    bool get_isURLInaccessible();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    // Error 2099 before "init", Error 2098 when the content is not a movie.
    uint32_t get_swfVersion();
    uint32_t get_quillScriptVersion();
    double get_frameRate();
    int32_t get_width();
    int32_t get_height();
    vm::String* get_contentType() const { return contentType_; }
    vm::VMObject* get_sharedEvents();
    bool get_sameDomain();
    bool get_childAllowsParent();
    bool get_parentAllowsChild();
    // Before "init" Error 2099 to callers of content version 9 and below; the loader only to code
    // that may access the loader's side (else SecurityError 2193), null without either context.
    vm::VMObject* get_loader();
    vm::VMObject* get_content();
    // A copy of the loaded bytes, kept and refilled as more arrive. Script that may not read
    // them (a URL load the loader's side may not access, or another sandbox's main movie) gets
    // null and a "securityError" 2121 on this LoaderInfo.
    vm::VMObject* get_bytes();
    // The domain of the loaded code: a loader's is the one its load was given, a movie the player
    // loaded itself has its toplevel's. Null while the domain has no owner (nothing ran in it yet)
    // or the caller runs no code; SecurityError 2119 when the caller may not access the owner.
    vm::VMObject* get_applicationDomain();
    void setApplicationDomain(vm::VMObject* domain);
    vm::Atom _getArgs();
    vm::VMObject* _getUncaughtErrorEvents() const { return uncaughtErrorEvents_; }
    void _setUncaughtErrorEvents(vm::VMObject* value);
    // A bridge reaches the code that set it as itself and any other code as a read-only proxy.
    // The loader's side sets the parent bridge, the loaded content's side the child bridge:
    // SecurityError 3206 for code that may reach neither; ArgumentError 2004 for a non-object.
    vm::Atom get_parentSandboxBridge() { return bridgeForCaller(parentBridge_); }
    void set_parentSandboxBridge(vm::Atom door);
    vm::Atom get_childSandboxBridge() { return bridgeForCaller(childBridge_); }
    void set_childSandboxBridge(vm::Atom door);

    // --- what the movie loader tells a Loader's LoaderInfo ---
    void dispatchError(int errorId, const std::string& argument) override;
    void throwSecurityError(int errorId) override;
    void markFailed() override {}
    void progress(int32_t bytes) override;
    void setBytesTotal(int32_t bytes) override;
    void complete() override;
    void close() override;
    bool allowsCodeImport() const override { return true; }
    bool loadedFromBytes() const override { return fromBytes_; }
    bool isReload() const override;
    bool loaderInApplicationSandbox() const override { return true; }
    bool hasContent() const override;
    void attach(display::ScriptPlayer*) override {}
    void setContent(display::SObject* content) override;
    void completeInit() override;

private:
    // One side's bridge object and the security context of the code that set it.
    struct Bridge {
        vm::VMObject* object = nullptr;
        player::SecurityContext* setter = nullptr;
    };

    vm::Atom bridgeForCaller(const Bridge& bridge);
    // The side is the loader's or the content's; code that may access it sets the bridge.
    void storeBridge(Bridge& bridge, vm::Atom door, bool sideExists, player::SecurityContext* side, const char* name);
    LoaderObject* loaderObject() const;
    // The security contexts of the loader's side and the content's side; the player's own movie
    // stands in for its loader. False without content (or without the player's services).
    bool sideContexts(player::SecurityContext*& loaderSide, player::SecurityContext*& contentSide);
    bool mayReadBytes(display::ScriptPlayer* loaded);
    void checkReadyForOldCallers();
    void fill();
    void checkReady();
    void checkMovie();
    vm::String* text(const std::string& value);

    player::ScriptPlayerHandle* movieHandle_ = nullptr;
    vm::VMObject* loader_ = nullptr;
    vm::VMObject* uncaughtErrorEvents_ = nullptr;
    vm::VMObject* sharedEvents_ = nullptr;
    vm::VMObject* parameters_ = nullptr;
    vm::VMObject* bytes_ = nullptr;
    vm::VMObject* applicationDomain_ = nullptr;
    vm::String* contentType_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t swfVersion_ = 0;
    uint32_t scriptVersion_ = 0;
    double frameRate_ = 0;
    // The content the movie loader names just before it completes "init".
    display::SObject* pendingContent_ = nullptr;
    Bridge parentBridge_;
    Bridge childBridge_;
    bool ready_ = false;
    bool isMovie_ = false;
    // The content came through a redirect to another domain.
    bool redirectedElsewhere_ = false;
    bool fromBytes_ = true;
};

} // namespace api
