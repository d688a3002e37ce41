#include "platform/ios/shell/TarnyxRuntime.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/FileManager.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/IOSVirtualGlobals.h"
#include "platform/ios/shell/RuntimeSecurityHost.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "player/core/script/ScriptCoreFactory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

TarnyxRuntime* runningHost = nullptr;
bool destroyed = false;
int registrations = 0;

TarnyxRuntime::ScriptCoreMaker& scriptCoreMaker()
{
    static TarnyxRuntime::ScriptCoreMaker maker;
    return maker;
}

std::vector<runtime::Deleteable*>*& deleteables()
{
    static std::vector<runtime::Deleteable*>* list = nullptr;
    return list;
}

void destroyAtExit()
{
    TarnyxRuntime::destroyInstance();
}

} // namespace

runtime::Deleteable::Deleteable()
{
    if (!deleteables())
        deleteables() = new std::vector<Deleteable*>();
    deleteables()->push_back(this);
}

runtime::Deleteable::~Deleteable()
{
    if (std::vector<Deleteable*>* list = deleteables())
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
}

void TarnyxRuntime::setScriptCoreMaker(ScriptCoreMaker maker)
{
    scriptCoreMaker() = std::move(maker);
}

TarnyxRuntime& TarnyxRuntime::instance()
{
    if (!runningHost) {
        runningHost = new TarnyxRuntime();
        destroyed = false;
        if (registrations == 0) {
            registrations = 1;
            std::atexit(destroyAtExit);
        }
    }
    return *runningHost;
}

bool TarnyxRuntime::exists()
{
    return runningHost != nullptr;
}

TarnyxRuntime* TarnyxRuntime::current()
{
    return runningHost;
}

int TarnyxRuntime::atexitRegistrations()
{
    return registrations;
}

void TarnyxRuntime::destroyInstance()
{
    if (!runningHost || destroyed)
        return;
    destroyed = true;
    TarnyxRuntime* dying = runningHost;
    runningHost = nullptr;
    delete dying;
}

TarnyxRuntime::~TarnyxRuntime()
{
    if (player_)
        player_->shutdown();
    destroyPlayer();
    securityHost_.reset();
    if (std::vector<runtime::Deleteable*>* list = deleteables()) {
        deleteables() = nullptr;
        for (runtime::Deleteable* object : std::vector<runtime::Deleteable*>(*list))
            delete object;
        delete list;
    }
}

void TarnyxRuntime::destroyPlayer()
{
    if (!collector_ || !gc::GCHeap::instance()) {
        scriptCores_.reset();
        player_.reset();
        // With its heap gone there is nothing left to give the collector's pages back to.
        (void)collector_.release();
        return;
    }
    // The player's script objects go with it: inside the heap and its collector.
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame entry;
    gc::platformEntryLock().unlock();
    {
        gc::GCEnterScope scope(collector_.get());
        scriptCores_.reset();
        player_.reset();
    }
    collector_.reset();
}

bool TarnyxRuntime::start(const std::string& applicationDirectory, const std::string& contentDirectory,
                          bool debuggerMode, const std::string& debugHost, RuntimeServices& services)
{
    services_ = &services;
    debuggerMode_ = debuggerMode;
    debugHost_ = debuggerMode ? debugHost : std::string();
    if (gc::GCHeap::instance())
        collector_ = std::make_unique<gc::GC>(gc::GCHeap::instance(), gc::CollectorSettings());
    if (!globals_.virtualGlobals) {
        // The launch made the heap; the device's services answer for the platform.
        globals_.ownsHeap = false;
        globals_.debuggerMode = debuggerMode;
        globals_.touchInputSupported = true;
        globals_.init();
        IOSVirtualGlobals::install(globals_);
    }
    player_ = std::make_unique<CTPlayer>(asyncManager_, collector_.get(), &globals_);
    if (collector_ && scriptCoreMaker())
        scriptCores_ = scriptCoreMaker()(*player_);
    player_->runtime = this;
    player_->appController = delegate_;
    bool entered = CTPlayer::runEntry(player_.get(), [&] {
        maxMovieVersion = 30;
        services.createSecurityContext(kRuntimeUrl, kRuntimeContentVersion, "runtime");
        applicationDirectory_ = applicationDirectory;
        contentDirectory_ = contentDirectory;
        // "app:" names the bundle's folder (without one, the folder of the movie the program
        // plays), "app-storage:" the application's private store.
        const ns::Bundle* bundle = ns::Bundle::main();
        const std::string programMovie = services.programRootMovie();
        std::string root = bundle ? bundle->bundlePath() : applicationDirectory;
        if (!bundle && !programMovie.empty()) {
            std::error_code noCwd;
            root = std::filesystem::absolute(programMovie, noCwd).lexically_normal().parent_path().string();
        }
        std::string storage = ns::FileManager::searchPath(ns::SearchPathDirectory::applicationSupport) + "/Local Store";
        securityHost_ = std::make_unique<RuntimeSecurityHost>(root, storage);
    });
    started_ = entered;
    return entered;
}

void TarnyxRuntime::setDelegate(CTAppController* delegate)
{
    delegate_ = delegate;
    if (player_)
        player_->appController = delegate;
}

void TarnyxRuntime::exitWithCode(int32_t code)
{
    if (delegate_) {
        delegate_->setExitCode(code);
        delegate_->setInSystemInitiatedExitSequence(false);
    }
}

void TarnyxRuntime::cancelExit()
{
    if (delegate_)
        delegate_->setInSystemInitiatedExitSequence(false);
}

} // namespace platform
