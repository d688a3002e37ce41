#pragma once

#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gc {
class GC;
}

namespace player {
class CorePlayer;
class ScriptCoreFactory;
}

namespace platform {

class CTAppController;
class CTPlayer;
class RuntimeSecurityHost;
class RuntimeServices;

namespace runtime {

// Process-wide service objects destroyed together with the runtime host.
class Deleteable
{
public:
    Deleteable();
    virtual ~Deleteable();
    Deleteable(const Deleteable&) = delete;
    Deleteable& operator=(const Deleteable&) = delete;
};

} // namespace runtime

// The process-wide host of the application runtime: creates the platform player and the
// runtime's security contexts, keeps what the start-up needs, and records how the application
// wants to exit.
class TarnyxRuntime
{
public:
    // The runtime's own URL. Its scheme is internal: no load can produce it, so nothing loaded
    // can share the runtime's security context.
    static constexpr const char* kRuntimeUrl = "x-tarnyx-runtime://internal/Cadrinel";
    static constexpr int32_t kRuntimeContentVersion = 19;
    static constexpr const char* kRuntimeVersion = "19.0.0.241";

    // Makes the script core factory of the runtime's player. The application installs it (the
    // script natives sit above the shell); without one the player runs no script.
    using ScriptCoreMaker = std::function<std::unique_ptr<player::ScriptCoreFactory>(player::CorePlayer& player)>;
    static void setScriptCoreMaker(ScriptCoreMaker maker);

    // The host, made on first use; the first construction of the process registers the
    // destruction with atexit.
    static TarnyxRuntime& instance();
    static bool exists();
    // The running host, or null (compared by identity: a host made later is another one).
    static TarnyxRuntime* current();
    // The registered destruction: runs at most once per host.
    static void destroyInstance();
    // How many times the process registered the destruction with atexit (once).
    static int atexitRegistrations();

    // Creates the platform player, with a collector for its scripts' objects and the installed
    // script core factory, and the runtime security context; false when the heap refuses entry.
    bool start(const std::string& applicationDirectory, const std::string& contentDirectory, bool debuggerMode,
               const std::string& debugHost, RuntimeServices& services);

    CTPlayer* player() const { return player_.get(); }
    // The process globals: the device's services object, touch input, the heap the launch made.
    player::CTGlobals& globals() { return globals_; }
    gc::GC* collector() const { return collector_.get(); }
    player::ScriptCoreFactory* scriptCores() const { return scriptCores_.get(); }
    RuntimeSecurityHost* securityHost() const { return securityHost_.get(); }
    RuntimeServices* services() const { return services_; }
    const std::string& applicationDirectory() const { return applicationDirectory_; }
    const std::string& contentDirectory() const { return contentDirectory_; }
    bool started() const { return started_; }
    bool debuggerMode() const { return debuggerMode_; }
    // The debugger's machine the descriptor names (DebugHost); empty for none.
    const std::string& debugHost() const { return debugHost_; }

    // The exit operation: records the code in the delegate; the process keeps running.
    void exitWithCode(int32_t code);
    void cancelExit();
    // The delegate that receives the exit code; the player wakes it for queued messages.
    void setDelegate(CTAppController* delegate);

    int32_t maxMovieVersion = 30;
    bool clampMovieVersion = false;

    ~TarnyxRuntime();

private:
    TarnyxRuntime() = default;

    void destroyPlayer();

    player::ASyncManager asyncManager_;
    // Outlives the player, which holds a start of its services.
    player::CTGlobals globals_;
    // Outlives the player, whose scripts' objects it holds.
    std::unique_ptr<gc::GC> collector_;
    std::unique_ptr<CTPlayer> player_;
    // Gone before the player: it takes back the script core it made.
    std::unique_ptr<player::ScriptCoreFactory> scriptCores_;
    std::unique_ptr<RuntimeSecurityHost> securityHost_;
    RuntimeServices* services_ = nullptr;
    CTAppController* delegate_ = nullptr;
    std::string applicationDirectory_;
    std::string contentDirectory_;
    bool debuggerMode_ = false;
    std::string debugHost_;
    bool started_ = false;
};

} // namespace platform
