#pragma once

#include "gc/GCHeap.h"
#include "player/ConfigSettings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace codecs {
class BackgroundThreadManager;
}

namespace gc {
class GC;
}

namespace player {

class ASyncManager;
class CTFileManager;
class CorePlayer;
class PlatformCriticalSection;
class ProcessPlayerList;
class RemoteNotificationTargets;
class VirtualGlobals;

// The process globals shared by every player: configuration, the message-target registry, the
// player list and the platform's globals object. The shared services exist between the first
// start and the last stop; each player holds one start for its lifetime.
class CTGlobals
{
public:
    // Makes the platform player; the platform installs it before the first player is asked for.
    using PlatformPlayerFactory = CorePlayer* (*)(CTGlobals* globals, gc::GC* collector, CorePlayer* parent);

    static constexpr uint32_t kHeapInitialPages = 512;
    static constexpr int32_t kHeapAbortExitCode = 128;
    static constexpr const char* kEntityText = "&amp";
    static constexpr int32_t kDefaultScreenDpi = 72;
    static constexpr uint32_t kCollectorInitialSize = 256;

    CTGlobals();
    ~CTGlobals();
    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    // First set-up: the start time, the heap when the process owns it and none exists, the
    // services lock.
    void init();

    void startSharedServices();
    void stopSharedServices();
    int32_t startCount() const { return startCount_; }
    bool servicesRunning() const { return startCount_ > 0; }

    // The heap of a process that owns it: the cookie of the list checks comes from the kernel's
    // random source.
    static void createHeapIfMissing();

    // Set by the platform before the first start.
    CTFileManager* configFiles = nullptr;
    PlatformPlayerFactory playerFactory = nullptr;
    // The platform's globals object; a default one is made at the first start when none is given.
    VirtualGlobals* virtualGlobals = nullptr;
    bool ownsVirtualGlobals = false;
    bool debuggerMode = false;
    bool ownsHeap = true;
    // Players destroy their own collectors at teardown.
    bool playersOwnCollectors = true;
    // The input service reports touch support.
    bool touchInputSupported = false;
    // Folder under which the runtime-library cache lives; empty disables it.
    std::string cacheBaseFolder;

    // Alive while the services run.
    ASyncManager* asyncManager = nullptr;
    ProcessPlayerList* playerList = nullptr;
    // The CPU workers every player's banded work shares, one per processor up to 16.
    codecs::BackgroundThreadManager* backgroundThreads = nullptr;
    // The configuration files' values over their defaults, the collector's settings among them.
    ConfigSettings* config = nullptr;
    const char* entityText = nullptr;
    uint32_t reservedEight = 0;
    int32_t screenDpi = 0;

    // Set when the heap reports an abort.
    bool heapAborted = false;

    // Process-wide: set at the end of a View's mouse-down, cleared by mouse-up and double click,
    // so that button tracking knows it runs inside a press.
    static inline bool mouseDown = false;
    // The View's display choices: video planes only in software, "auto" rendering as "direct",
    // and no scaled display context for full screen.
    bool forceSoftwareVideo = false;
    bool directRendering = false;
    bool noFullScreenScaling = false;

    int64_t heapSoftLimitPages = 0;
    int64_t heapHardLimitPages = 0;
    // Wall clock at init, in ms since 1970.
    double startTime = 0;

    PlatformCriticalSection* servicesLock() const { return servicesLock_; }
    // The script objects that hear the push registration's answers; made on first request, kept
    // for the process (main thread only).
    RemoteNotificationTargets& remoteNotificationTargets();

private:
    class MemoryStatusListener;

    void firstStart();
    void lastStop();

    PlatformCriticalSection* servicesLock_ = nullptr;
    MemoryStatusListener* memoryListener_ = nullptr;
    int32_t startCount_ = 0;
    std::unique_ptr<RemoteNotificationTargets> remoteNotificationTargets_;
};

} // namespace player
