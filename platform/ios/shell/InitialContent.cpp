#include "platform/ios/shell/InitialContent.h"

#include "extensions/CTExtensionDescriptor.h"
#include "extensions/ExtensionRegistry.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/FileManager.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "player/core/CorePlayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

namespace platform {

namespace {

struct NamespaceLevel
{
    const char* version;
    int32_t level;
};

constexpr NamespaceLevel kNamespaceLevels[] = {
    {"1.0", 1},   {"1.1", 1},   {"1.5", 3},   {"1.5.1", 4}, {"1.5.2", 6},   {"1.5.3", 6},   {"2.0", 8},
    {"2.5", 9},   {"2.6", 11},  {"2.7", 13},  {"3.0", 15},  {"3.1", 17},    {"3.2", 19},    {"3.3", 21},
    {"3.4", 23},  {"3.5", 25},  {"3.6", 27},  {"3.7", 29},  {"3.8", 31},    {"3.9", 33},    {"4.0", 35},
    {"13.0", 37}, {"14.0", 39}, {"15.0", 41}, {"16.0", 43}, {"17.0", 45},   {"18.0", 47},   {"19.0", 49},
};

const char* const kExtensionsFolder = "/META-INF/Tarnyx/extensions";

// Extension libraries are movies of the application's own sandbox, named after their extension.
class ExtensionLibraries final : public extensions::ExtensionLibraryLoader
{
public:
    explicit ExtensionLibraries(RuntimeServices& services) : services_(services) {}

    bool loadLibrary(const std::string& extensionId, const std::vector<uint8_t>& bytes) override
    {
        const std::string url = "app:/" + extensionId;
        services_.createSecurityContext(url, kLibraryContentVersion, "application");
        return services_.loadExtensionLibrary(url, bytes);
    }

private:
    static constexpr int32_t kLibraryContentVersion = 19;
    RuntimeServices& services_;
};

} // namespace

int32_t InitialContent::apiLevelForNamespace(const std::string& namespaceUri)
{
    for (const NamespaceLevel& entry : kNamespaceLevels) {
        if (namespaceUri == std::string(CTAppDescriptor::kNamespaceBase) + entry.version)
            return entry.level;
    }
    return 1;
}

int32_t InitialContent::readMovieVersion(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    unsigned char prefix[4];
    size_t count = std::fread(prefix, 1, 4, file);
    std::fclose(file);
    if (count < 4 || prefix[1] != 'W' || prefix[2] != 'S' ||
        (prefix[0] != 'F' && prefix[0] != 'C' && prefix[0] != 'Z'))
        return -1;
    return prefix[3];
}

std::vector<std::string> InitialContent::invokeArguments(const std::vector<std::string>& args)
{
    auto separator = std::find(args.begin(), args.end(), "--");
    if (separator == args.end())
        return {};
    return std::vector<std::string>(separator + 1, args.end());
}

bool InitialContent::start(CTAppDescriptor& descriptor, TarnyxRuntime& runtime, int32_t& error)
{
    RuntimeServices& services = *runtime.services();
    CTPlayer& player = *runtime.player();
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string bundlePath = bundle ? bundle->bundlePath() : std::string(".");
    std::string content = descriptor.initialWindowContent();
    bool remote = content.compare(0, 7, "http://") == 0;
    std::string folder = remote ? bundlePath.substr(0, bundlePath.rfind('/') + 1) + "Tarnyx.app/TestApps/URL/" : bundlePath;
    std::string file = remote ? "application.xml" : content;
    std::string url = remote ? content : "app:/" + file;
    services.createSecurityContext(url, runtime.maxMovieVersion, "application");

    runtime.maxMovieVersion = descriptor.maxSWFMajorVersion();
    int32_t version = -1;
    const std::string programMovie = services.programRootMovie();
    if (!programMovie.empty())
        version = readMovieVersion(programMovie);
    else if (url.size() >= 4 && std::equal(url.begin(), url.begin() + 4, "app:", [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == b;
             }))
        version = readMovieVersion(folder + "/" + file);
    if (version > runtime.maxMovieVersion) {
        if (!runtime.clampMovieVersion) {
            error = kVersionRefusedError;
            return false;
        }
        version = runtime.maxMovieVersion;
    }
    if (version < 0)
        version = runtime.maxMovieVersion;
    int32_t level = std::min(player::CorePlayer::apiLevelOfContentVersion(version),
                             apiLevelForNamespace(descriptor.namespaceURI()));
    player.apiVersion = std::min(player.apiVersion, level);

    std::string extensionsFolder = bundlePath + kExtensionsFolder;
    ExtensionLibraries libraries(services);
    for (const std::string& id : descriptor.extensions()) {
        std::string extensionFolder = extensionsFolder + "/" + id;
        std::string xmlPath = extensionFolder + "/META-INF/TNE/extension.xml";
        bool isDirectory = false;
        std::string problem = xmlPath + ": missing";
        std::unique_ptr<extensions::CTExtensionDescriptor> parsed;
        if (ns::FileManager::fileExists(xmlPath, &isDirectory) && !isDirectory)
            parsed = extensions::CTExtensionDescriptor::initWithContentsOfFile(xmlPath, problem);
        else if (isDirectory)
            problem = xmlPath + ": a folder, not a file";
        const std::optional<extensions::ExtensionInfo> info = parsed ? parsed->extensionInfo(id) : std::nullopt;
        if (parsed && !info)
            problem = xmlPath + ": no \"" + std::string(extensions::CTExtensionDescriptor::kDevicePlatform) +
                      "\" or \"default\" platform";
        if (!info) {
            player.logLine(("Extension " + id + " skipped: " + problem).c_str());
            continue;
        }
        // The process's extension host; first registration wins, so one the program links keeps its record.
        if (extensions::ExtensionRegistry* registry = extensions::ExtensionRegistry::process())
            registry->loadExtension(*info, extensionFolder, "file://" + extensionFolder + "/", libraries);
    }
    services.createInitialWindow(descriptor.initialWindowTitle());
    services.loadRootMovie(url);
    return true;
}

void InitialContent::initialInvoke(CTAppDescriptor& descriptor, CTPlayer& player, RuntimeServices& services)
{
    services.dispatchApplicationEvent("status primary");
    if (descriptor.urlToOpen) {
        if (player.apiVersion < 25)
            services.dispatchInvoke({*descriptor.urlToOpen}, "standard");
        else
            services.dispatchInvoke({*descriptor.urlToOpen, descriptor.sourceApp, descriptor.annotation}, "openUrl");
        return;
    }
    if (descriptor.notificationPayload && player.apiVersion >= 25) {
        std::string object;
        for (const auto& [key, value] : *descriptor.notificationPayload)
            object += (object.empty() ? "" : ",") + key + "=" + value;
        services.dispatchInvoke({"{" + object + "}"}, "notification");
        return;
    }
    const std::vector<std::string> arguments = invokeArguments(descriptor.args);
    services.dispatchInvoke(std::vector<std::optional<std::string>>(arguments.begin(), arguments.end()), "standard");
}

} // namespace platform
