#include "player/core/PlayerHostContext.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "player/CTFileManager.h"
#include "player/LogFiles.h"
#include "player/SkellanString.h"
#include "player/core/CorePlayer.h"

#include <cstdio>
#include <string>

namespace player {

namespace {

PlayerHostContext* hostContext = nullptr;

struct Creation
{
    CTGlobals* globals;
    gc::GC* collector;
    CorePlayer* parent;
    CorePlayer* player;
    // The creation's own start of the shared services is held.
    bool holdsStart;
};

// Runs inside a heap entry frame.
void createInFrame(CorePlayer*, void* context)
{
    auto* creation = static_cast<Creation*>(context);
    CTGlobals* globals = creation->globals;
    globals->startSharedServices();
    creation->holdsStart = true;
    if (!creation->collector)
        creation->collector = gc::GC::create(gc::GCHeap::instance(), globals->config->gcSettings.collectorSettings());
    globals->heapAborted = false;
    {
        gc::GCEnterScope scope(creation->collector);
        creation->player = globals->playerFactory(globals, creation->collector, creation->parent);
    }
    // The player holds its own start.
    creation->holdsStart = false;
    globals->stopSharedServices();
}

} // namespace

PlayerHostContext::PlayerHostContext(const Setup& setup)
{
    globals_.configFiles = setup.configFiles;
    globals_.playerFactory = setup.playerFactory;
    globals_.cacheBaseFolder = setup.cacheBaseFolder;
    globals_.touchInputSupported = setup.touchInputSupported;
    globals_.init();
    globals_.debuggerMode = setup.debuggerMode;
    player_ = createPlayer(&globals_, setup.runtimeCollector, nullptr);
}

PlayerHostContext::~PlayerHostContext()
{
    if (player_)
        player_->destroySelf();
    player_ = nullptr;
}

PlayerHostContext* PlayerHostContext::instance(const Setup& setup)
{
    if (!hostContext)
        hostContext = new PlayerHostContext(setup);
    return hostContext;
}

PlayerHostContext* PlayerHostContext::existingInstance()
{
    return hostContext;
}

size_t PlayerHostContext::destroyInstance()
{
    if (!hostContext)
        return 0;
    // Read before the player's stop ends the shared services and their configuration.
    CTGlobals& globals = hostContext->globals_;
    bool wantsLeakFile = globals.config && globals.config->enableLeakFile;
    CTFileManager* files = globals.configFiles;
    bool ownsHeap = globals.ownsHeap;
    delete hostContext;
    hostContext = nullptr;
    if (!gc::GCHeap::instance())
        return 0;
    std::FILE* file = nullptr;
    SkellanString logs;
    if (wantsLeakFile && files && files->getLogsFolder(logs))
        file = std::fopen((std::string(logs.text()) + "/leaks.txt").c_str(), "w+");
    LeakFile leakFile(file);
    if (!ownsHeap)
        return 0;
    size_t leaked = gc::GCHeap::destroy();
    if (file)
        writeLeakReport(leakFile, leaked);
    return leaked;
}

void PlayerHostContext::stopPlayer()
{
    if (player_)
        player_->stopAndTearDown();
}

CorePlayer* PlayerHostContext::createPlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* parent)
{
    if (!globals || !globals->playerFactory)
        return nullptr;
    gc::platformEntryLock().lock();
    if (globals->ownsHeap)
        CTGlobals::createHeapIfMissing();
    bool refused = gc::GCHeap::entryRefused();
    gc::platformEntryLock().unlock();
    if (refused)
        return nullptr;
    Creation creation{globals, collector, parent, nullptr, false};
    if (CorePlayer::enter(nullptr, &createInFrame, &creation) != CorePlayer::EntryResult::done) {
        // An abort skipped the end of the creation.
        if (creation.holdsStart)
            globals->stopSharedServices();
        return nullptr;
    }
    CorePlayer* player = creation.player;
    if (player && !player->constructed()) {
        // Its VM-facing objects were never made: nobody can use it.
        player->destroySelf();
        return nullptr;
    }
    return player;
}

} // namespace player
