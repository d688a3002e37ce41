// Program entry: the application shell's launch on Linux.
#include "api/natives/text_engine/PlayerTextHost.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionTable.h"
#include "game/ShippedBlocks.h"
#include "game/services/ServiceExtension.h"
#include "game/services/ServiceLog.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include "platform/host/core/Container.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/uikit/Application.h"
#include "platform/ios/app/ApplicationServices.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/host/core/ScriptedInput.h"
#include "platform/ios/runner/MovieRunner.h"
#include "platform/ios/runner/RunOptions.h"
#include "platform/ios/shell/CTAppController.h"

#include <algorithm>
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
constexpr int kOutOfMemoryExitCode = 3;
constexpr const char* kGameBundleName = "Ravelmoor.app";
// The game's solution path in its bundle: the input that plays it from the title to the end.
constexpr const char* kSolutionPathName = "walkthrough.input";

// Informational log lines, the heap's among them, go to the log of --log or --verbose; errors
// always reach standard error as well. Standard error is unbuffered, so that the out-of-memory
// line is not lost when the process ends right after it.
std::FILE* logFile = nullptr;
bool logVerbose = false;

bool isErrorLine(const char* text)
{
    for (const char* prefix : {"error:", "Implementation limit exceeded", "Inconsistent heap state"}) {
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

void logLine(const char* text)
{
    if (logFile) {
        std::fputs(text, logFile);
        std::fflush(logFile);
    }
    if (logVerbose || isErrorLine(text))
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

// The options are read and the movie before the heap starts, so that a missing file is
// reported on its own.
struct RunCommand
{
    RunOptions::Command command = RunOptions::Command::launch;
    RunOptions settings;
    ns::Bundle bundle;
    std::vector<uint8_t> movie;
    // The launch without a display: the folder the pages' pictures go to.
    std::string pagesFolder;
};

// Without a display the launch plays the game's own solution path, shipped in its bundle, and
// keeps the picture of each page it shows.
bool prepareSolutionPath(RunCommand& run, std::string& error)
{
    RunOptions& settings = run.settings;
    settings.config.inputScript = run.bundle.resourcePath() + "/" + kSolutionPathName;
    if (access(settings.config.inputScript.c_str(), R_OK) != 0) {
        error = "cannot read the game's solution path " + settings.config.inputScript + ": " + std::strerror(errno);
        return false;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary == '/' ? temporary : "/tmp") + "/ravelmoor-pages-XXXXXX";
    if (!mkdtemp(folder.data())) {
        error = "cannot make a folder for the pages' pictures in " + folder.substr(0, folder.rfind('/')) + ": " + std::strerror(errno);
        return false;
    }
    run.pagesFolder = folder;
    // The path starts a new game: the player's own saved game stays as it was.
    if (settings.config.containerRoot == host::Container::defaultRoot())
        settings.config.containerRoot.clear();
    settings.runner.pngFolder = folder;
    settings.runner.shotsOnly = true;
    // The path ends with its own quit line.
    settings.config.frameCount = -1;
    std::printf("ravelmoor: no display, so the game plays its solution path headless\n");
    std::fflush(stdout);
    return true;
}

int prepareRun(const std::vector<std::string>& args, RunCommand& run)
{
    std::string error;
    RunOptions& settings = run.settings;
    if (!settings.parse(run.command, args, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        if (settings.unknownOption)
            std::fprintf(stderr, "%s\n", RunOptions::usage(run.command).c_str());
        return kLaunchErrorExitCode;
    }
    if (settings.helpWanted || settings.versionWanted) {
        std::fputs(settings.helpWanted ? RunOptions::help(run.command).c_str() : "ravelmoor " RAVELMOOR_VERSION "\n", stdout);
        return -1;
    }
    if (!settings.logPath.empty() && !(logFile = std::fopen(settings.logPath.c_str(), "w"))) {
        std::fprintf(stderr, "ravelmoor: cannot write the log %s: %s\n", settings.logPath.c_str(), std::strerror(errno));
        return kLaunchErrorExitCode;
    }
    logVerbose = settings.verbose;
    host::HostConfig& config = settings.config;
    // Given neither, the program plays the game from its bundle.
    if (config.moviePath.empty() && config.bundle.empty())
        config.bundle = gameBundlePath();
    // Without --bundle the descriptor's built-in defaults hold.
    if (!config.bundle.empty()) {
        if (!ns::Bundle::open(config.bundle, run.bundle, error)) {
            std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
            return kLaunchErrorExitCode;
        }
        ns::Bundle::setMain(&run.bundle);
    }
    // The bundle's own content needs its application descriptor, without which the launch
    // loads nothing.
    if (config.moviePath.empty()) {
        const std::string descriptor = run.bundle.resourcePath() + "/" + CTAppController::kApplicationDescriptorPath;
        if (std::FILE* file = std::fopen(descriptor.c_str(), "r")) {
            std::fclose(file);
        } else {
            std::fprintf(stderr, "ravelmoor: %s: %s\n", descriptor.c_str(), std::strerror(errno));
            return kLaunchErrorExitCode;
        }
    }
    // A window stays until it is closed unless the run was given its length.
    const bool windowed = config.mode == host::HostConfig::Mode::windowed;
    if (windowed && !settings.framesGiven)
        config.frameCount = -1;
    if (run.command == RunOptions::Command::launch && !windowed && !prepareSolutionPath(run, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return kLaunchErrorExitCode;
    }
    if (!settings.runner.serviceLogPath.empty() && !game::ServiceLog::open(settings.runner.serviceLogPath, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return kLaunchErrorExitCode;
    }
    if (!config.moviePath.empty() && !RootMovie::read(config.moviePath, run.movie, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        return MovieRunner::kUnreadableMovieExitCode;
    }
    return 0;
}

// The launch without a display names the pictures it wrote, in the order the path showed them.
void reportPages(const RunCommand& run)
{
    host::ScriptedInput path;
    std::string error;
    std::vector<std::string> written;
    if (path.load(run.settings.config.inputScript, error)) {
        for (const host::InputEvent& event : path.events()) {
            const std::string file = run.pagesFolder + "/" + event.text;
            if (event.kind == host::InputEvent::Kind::shot && access(file.c_str(), F_OK) == 0)
                written.push_back(file);
        }
    }
    std::printf("ravelmoor: wrote the pictures of %zu pages to %s:\n", written.size(), run.pagesFolder.c_str());
    for (const std::string& file : written)
        std::printf("  %s\n", file.c_str());
}

} // namespace

int applicationMain(int argc, char** argv)
{
    RunCommand run;
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (!args.empty() && args.front() == "run") {
        run.command = RunOptions::Command::run;
        args.erase(args.begin());
    } else if (!args.empty() && args.front().rfind("-", 0) != 0) {
        std::fprintf(stderr, "ravelmoor: unknown command '%s'\n%s\n", args.front().c_str(), RunOptions::usage(run.command).c_str());
        return kLaunchErrorExitCode;
    }
    if (int failed = prepareRun(args, run))
        return failed < 0 ? 0 : failed;
    gc::platformSetLogFunction(logLine);
    gc::platformInitEntryLock();
    gc::HeapSettings settings = CTAppController::launchHeapSettings();
    if (!heapLimitUsable(settings))
        return kLaunchErrorExitCode;
    // Out of memory under a limit ends the program with its one line and this code, whatever
    // thread or entry ran out, instead of unwinding code that cannot go on.
    settings.abortExitCode = kOutOfMemoryExitCode;
    gc::GCHeap::create(settings);
    game::ShippedBlocks::registerAll();
    extensions::ExtensionRegistry registry(extensions::kStaticExtensionTable, extensions::ExtensionRegistry::hideTneSymbols());
    game::ServiceExtension::install(registry, run.bundle.bundlePath());
    int exitCode = 0;
    {
        // The application delegate launches the runtime in the run's first run-loop turns; its
        // termination ends the run with the exit code the runtime recorded.
        ApplicationServices services;
        services.setProgramRootMovie(run.settings.config.moviePath);
        CTAppController application(std::vector<std::string>(argv, argv + argc), services);
        int recorded = 0;
        ui::Application::shared().setExitHandler([&recorded](int status) { recorded = status; });
        exitCode = MovieRunner::play(run.settings.config, run.settings.runner, run.movie, application, services, stdout, stderr);
        if (exitCode == 0)
            exitCode = recorded;
        ui::Application::shared().reset();
    }
    // The font engine lives on the heap and holds the system fonts' tables: it goes first.
    api::PlayerTextHost::stopSharedEngine();
    gc::GCHeap::destroy();
    game::ServiceExtension::uninstall();
    ns::Bundle::setMain(nullptr);
    if (exitCode == 0 && !run.pagesFolder.empty())
        reportPages(run);
    if (logFile)
        std::fclose(logFile);
    return exitCode;
}

} // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// The sanitized build's leak checker takes a dynamically loaded library's thread-local block that
// the allocator placed 16 bytes into a page for an old C library's mapping and reads its bounds from
// the allocator's own chunk header: the GL driver's libraries' blocks can land there, and the
// checker's thread tracer then scans a range of garbage and crashes at exit. Unrecorded, those
// blocks are still among the checker's roots, as every allocation of the dynamic loader is.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    return platform::applicationMain(argc, argv);
}
