// Program entry: the application shell's launch on Linux.
#include "api/natives/text_engine/PlayerTextHost.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionTable.h"
#include "game/ShippedBlocks.h"
#include "game/services/ServiceExtension.h"
#include "game/services/ServiceLog.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include "platform/host/core/HostConfig.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/uikit/Application.h"
#include "platform/ios/app/ApplicationServices.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/runner/MovieRunner.h"
#include "platform/ios/shell/CTAppController.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

constexpr int kLaunchErrorExitCode = 2;
constexpr const char* kGameBundleName = "Ravelmoor.app";

// The program's log output, the heap's messages among them, is standard error: unbuffered, so
// that the out-of-memory text is not lost when the process ends abnormally right after it.
void logToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

// The hard limit comes from the environment. One the heap cannot start under (not
// a whole number, or fewer pages than the heap takes at creation) would end the launch in the
// out-of-memory abort; it is reported on one line instead. False when the launch must stop.
bool heapLimitUsable(const gc::HeapSettings& settings)
{
    const char* text = std::getenv("OVGC_HEAP_LIMIT");
    if (!text)
        return true;
    char* end = nullptr;
    errno = 0;
    long limit = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) {
        std::fprintf(stderr, "ravelmoor: OVGC_HEAP_LIMIT must be a whole number of pages, not \"%s\"\n", text);
        return false;
    }
    // Compared as unsigned, as the heap does: -1 means no limit.
    if (static_cast<uint64_t>(limit) < settings.initialPages) {
        std::fprintf(stderr, "ravelmoor: OVGC_HEAP_LIMIT of %ld pages is below the heap's initial %u pages\n", limit,
                     settings.initialPages);
        return false;
    }
    return true;
}

// The game's bundle lies beside the program.
std::string gameBundlePath()
{
    std::string program(PATH_MAX, '\0');
    ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
    program.resize(length > 0 ? size_t(length) : 0);
    return program.substr(0, program.rfind('/') + 1) + kGameBundleName;
}

// `run`: the options go through the host configuration; the movie is read before the heap
// starts, so that a missing file is reported on its own.
struct RunCommand
{
    host::HostConfig config;
    ns::Bundle bundle;
    MovieRunner::Options options;
    std::vector<uint8_t> movie;
};

int prepareRun(int argc, char** argv, RunCommand& run)
{
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string error;
    run.config = host::HostConfig::forProgram();
    std::vector<std::string> runnerArgs;
    if (!run.config.applyOptions(args, &runnerArgs, error) || !MovieRunner::parseOptions(runnerArgs, run.options, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return kLaunchErrorExitCode;
    }
    // Given neither, the program plays the game from its bundle.
    if (run.config.moviePath.empty() && run.config.bundle.empty())
        run.config.bundle = gameBundlePath();
    // Without --bundle the descriptor's built-in defaults hold.
    if (!run.config.bundle.empty()) {
        if (!ns::Bundle::open(run.config.bundle, run.bundle, error)) {
            std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
            return kLaunchErrorExitCode;
        }
        ns::Bundle::setMain(&run.bundle);
    }
    // The bundle's own content needs its application descriptor, without which the launch
    // loads nothing.
    if (run.config.moviePath.empty()) {
        const std::string descriptor = run.bundle.resourcePath() + "/" + CTAppController::kApplicationDescriptorPath;
        if (std::FILE* file = std::fopen(descriptor.c_str(), "r")) {
            std::fclose(file);
        } else {
            std::fprintf(stderr, "ravelmoor: %s: %s\n", descriptor.c_str(), std::strerror(errno));
            return kLaunchErrorExitCode;
        }
    }
    if (!run.options.serviceLogPath.empty() && !game::ServiceLog::open(run.options.serviceLogPath, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return kLaunchErrorExitCode;
    }
    if (!run.config.moviePath.empty() && !RootMovie::read(run.config.moviePath, run.movie, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return MovieRunner::kUnreadableMovieExitCode;
    }
    return 0;
}

} // namespace

int applicationMain(int argc, char** argv)
{
    RunCommand run;
    bool running = argc > 1;
    if (running) {
        if (std::strcmp(argv[1], "run") != 0) {
            std::fprintf(stderr, "ravelmoor: unknown command '%s'; use: ravelmoor run [--bundle DIR] [--movie FILE] [--frames N] [--trace] [--tree] [--png DIR [--every N]] [--render cpu|direct|gpu] [--gpu] [--input FILE] [--audio FILE] [--service-log FILE] [--window [--zoom N] [--record FILE]]\n",
                         argv[1]);
            return kLaunchErrorExitCode;
        }
        if (int failed = prepareRun(argc, argv, run))
            return failed;
    }
    gc::platformSetLogFunction(logToStandardError);
    gc::platformInitEntryLock();
    gc::HeapSettings settings = CTAppController::launchHeapSettings();
    if (!heapLimitUsable(settings))
        return kLaunchErrorExitCode;
    gc::GCHeap::create(settings);
    game::ShippedBlocks::registerAll();
    extensions::ExtensionRegistry registry(extensions::kStaticExtensionTable, false);
    game::ServiceExtension::install(registry, run.bundle.bundlePath());
    int exitCode = 0;
    if (running) {
        // The application delegate launches the runtime in the run's first run-loop turns; its
        // termination ends the run with the exit code the runtime recorded.
        ApplicationServices services;
        services.setProgramRootMovie(run.config.moviePath);
        CTAppController application(std::vector<std::string>(argv, argv + argc), services);
        int recorded = 0;
        ui::Application::shared().setExitHandler([&recorded](int status) { recorded = status; });
        exitCode = MovieRunner::play(run.config, run.options, run.movie, application, services, stdout, stderr);
        if (exitCode == 0)
            exitCode = recorded;
        ui::Application::shared().reset();
    }
    // The font engine lives on the heap and holds the system fonts' tables: it goes first.
    api::PlayerTextHost::stopSharedEngine();
    gc::GCHeap::destroy();
    game::ServiceExtension::uninstall();
    ns::Bundle::setMain(nullptr);
    return exitCode;
}

} // namespace platform

int main(int argc, char** argv)
{
    return platform::applicationMain(argc, argv);
}
