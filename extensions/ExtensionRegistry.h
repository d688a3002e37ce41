#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::ns {
class Bundle;
}

namespace extensions {

class StaticExtensionRecord;
struct ExtensionInfo;
struct StaticExtensionSymbol;

// Loads an extension's script library into the application; the player side implements it.
class ExtensionLibraryLoader
{
public:
    virtual ~ExtensionLibraryLoader() = default;
    // Loads the library bytes as the movie "app:/" + id; false when they cannot be loaded.
    virtual bool loadLibrary(const std::string& extensionId, const std::vector<uint8_t>& bytes) = 0;
};

// The extensions of the process by id (case-sensitive), first registration winning. Records live as
// long as the registry; its teardown does not run the extensions' finalizers.
class ExtensionRegistry
{
public:
    // The table of the program's linked extensions, and whether its names carry the id prefix
    // (the application's CTHideTneSymbols, read once at start).
    ExtensionRegistry(const StaticExtensionSymbol* table, bool hideSymbols);
    ~ExtensionRegistry();

    // Reads the platform's library.swf below the root (or its URL for an application-deployed
    // extension), loads it and registers the extension; null when the library is missing or
    // unreadable, the load fails or the id is taken.
    StaticExtensionRecord* loadExtension(const ExtensionInfo& info, const std::string& rootPath,
                                         const std::string& rootUrl, ExtensionLibraryLoader& loader);
    StaticExtensionRecord* registerExtension(const std::string& id, const std::string& directory, bool appDeployed,
                                             const std::string& nativeLibrary, const std::string& initializer,
                                             const std::string& finalizer);
    StaticExtensionRecord* findExtension(const std::string& id) const;
    // Runs the initializer unless it already succeeded; the state is then initialised or failed.
    static void initializeExtension(StaticExtensionRecord& record);

    // The main bundle's Info.plist value CTHideTneSymbols as a boolean (absent: false), read on
    // the first call and kept for the process.
    static bool hideTneSymbols();
    // That value of one bundle's Info.plist; false without a bundle.
    static bool readHideTneSymbols(const platform::ns::Bundle* bundle);

    // The registry of the process, which the program installs at start; null before.
    static ExtensionRegistry* process() { return process_; }
    static void setProcess(ExtensionRegistry* registry) { process_ = registry; }

private:
    const StaticExtensionSymbol* table_;
    bool hideSymbols_;
    std::unordered_map<std::string, std::unique_ptr<StaticExtensionRecord>> records_;

    static inline ExtensionRegistry* process_ = nullptr;
};

} // namespace extensions
