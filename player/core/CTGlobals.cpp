#include "player/core/CTGlobals.h"

#include "codecs/BackgroundThreadManager.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/core/Clock.h"
#include "platform/host/darwin/Random.h"
#include "player/ConfigReader.h"
#include "player/PlatformCriticalSection.h"
#include "player/ScopedLock.h"
#include "player/core/ASyncManager.h"
#include "player/core/ProcessPlayerList.h"
#include "player/core/RemoteNotificationTargets.h"
#include "player/core/VirtualGlobals.h"

#include <thread>

namespace player {

// Releases free pages while the heap is under pressure; remembers an abort.
class CTGlobals::MemoryStatusListener final : public gc::OOMListener
{
public:
    explicit MemoryStatusListener(CTGlobals& globals) : globals_(globals) {}

    void heapStatusChanged(gc::HeapStatus, gc::HeapStatus newStatus) override
    {
        gc::GCHeap* heap = gc::GCHeap::instance();
        if (newStatus == gc::HeapStatus::softLimit && heap && heap->status() == gc::HeapStatus::softLimit)
            heap->releaseMemory(gc::GCHeap::kReleaseAll);
        else if (newStatus == gc::HeapStatus::abort)
            globals_.heapAborted = true;
    }

private:
    CTGlobals& globals_;
};

CTGlobals::CTGlobals() = default;

CTGlobals::~CTGlobals()
{
    while (startCount_ > 0)
        stopSharedServices();
    delete servicesLock_;
}

RemoteNotificationTargets& CTGlobals::remoteNotificationTargets()
{
    if (!remoteNotificationTargets_)
        remoteNotificationTargets_ = std::make_unique<RemoteNotificationTargets>();
    return *remoteNotificationTargets_;
}

void CTGlobals::createHeapIfMissing()
{
    if (gc::GCHeap::instance())
        return;
    gc::HeapSettings settings;
    settings.initialPages = kHeapInitialPages;
    settings.abortExitCode = kHeapAbortExitCode;
    // Not the pseudo-random generator of names and ids: the cookie guards the heap's lists.
    settings.cookie = platform::darwin::arc4random();
    gc::GCHeap::create(settings);
}

void CTGlobals::init()
{
    startTime = double(platform::host::Clock::current().wallNanoseconds() / 1000000);
    if (ownsHeap) {
        gc::platformEntryLock().lock();
        createHeapIfMissing();
        gc::platformEntryLock().unlock();
    }
    if (!servicesLock_)
        servicesLock_ = new PlatformCriticalSection();
    heapAborted = false;
    heapSoftLimitPages = 0;
    heapHardLimitPages = 0;
}

void CTGlobals::startSharedServices()
{
    if (!servicesLock_)
        servicesLock_ = new PlatformCriticalSection();
    ScopedLock hold(servicesLock_);
    if (startCount_ == 0)
        firstStart();
    ++startCount_;
}

void CTGlobals::stopSharedServices()
{
    ScopedLock hold(servicesLock_);
    if (startCount_ == 0)
        return;
    if (--startCount_ == 0)
        lastStop();
}

void CTGlobals::firstStart()
{
    asyncManager = new ASyncManager();
    playerList = new ProcessPlayerList();
    backgroundThreads = new codecs::BackgroundThreadManager(int(std::thread::hardware_concurrency()));
    if (gc::GCHeap* heap = gc::GCHeap::instance()) {
        memoryListener_ = new MemoryStatusListener(*this);
        heap->addMemoryStatusListener(memoryListener_);
    }
    entityText = kEntityText;
    config = new ConfigSettings();
    config->gcSettings.initialSize = kCollectorInitialSize;
    reservedEight = 8;
    screenDpi = kDefaultScreenDpi;
    if (configFiles) {
        ConfigReadOptions options;
        options.debuggerMode = debuggerMode;
        readConfigFiles(*config, *configFiles, options);
    }
    if (!virtualGlobals) {
        virtualGlobals = new DefaultVirtualGlobals(this);
        ownsVirtualGlobals = true;
    }
}

void CTGlobals::lastStop()
{
    asyncManager->closeAll();
    if (memoryListener_) {
        if (gc::GCHeap* heap = gc::GCHeap::instance())
            heap->removeMemoryStatusListener(memoryListener_);
        delete memoryListener_;
        memoryListener_ = nullptr;
    }
    delete playerList;
    playerList = nullptr;
    // Players have stopped, so no band is running.
    delete backgroundThreads;
    backgroundThreads = nullptr;
    delete asyncManager;
    asyncManager = nullptr;
    delete config;
    config = nullptr;
    if (ownsVirtualGlobals) {
        delete virtualGlobals;
        virtualGlobals = nullptr;
        ownsVirtualGlobals = false;
    }
}

} // namespace player
