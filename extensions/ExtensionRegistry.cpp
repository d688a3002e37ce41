#include "extensions/ExtensionRegistry.h"

#include "extensions/CTExtensionDescriptor.h"
#include "extensions/StaticExtensionRecord.h"
#include "platform/host/foundation/Bundle.h"

#include <fstream>
#include <iterator>

namespace extensions {

ExtensionRegistry::ExtensionRegistry(const StaticExtensionSymbol* table, bool hideSymbols)
    : table_(table), hideSymbols_(hideSymbols)
{
}

ExtensionRegistry::~ExtensionRegistry() = default;

bool ExtensionRegistry::readHideTneSymbols(const platform::ns::Bundle* bundle)
{
    const platform::ns::PropertyList* value = bundle ? bundle->objectForInfoDictionaryKey("CTHideTneSymbols") : nullptr;
    return value && value->boolValue();
}

bool ExtensionRegistry::hideTneSymbols()
{
    static const bool hidden = readHideTneSymbols(platform::ns::Bundle::main());
    return hidden;
}

StaticExtensionRecord* ExtensionRegistry::loadExtension(const ExtensionInfo& info, const std::string& rootPath,
                                                        const std::string& rootUrl, ExtensionLibraryLoader& loader)
{
    // A file URL is read through its path.
    std::string root = info.isAppDeployed ? rootUrl : rootPath;
    std::string rootFile = root.rfind("file://", 0) == 0 ? root.substr(7) : root;
    if (!rootFile.empty() && rootFile.back() == '/')
        rootFile.pop_back();
    std::ifstream in(rootFile + "/META-INF/TNE/" + info.platformName + "/library.swf", std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The library loads even when the id is taken: its definitions are the application's either way.
    if (in.bad() || !loader.loadLibrary(info.extensionId, bytes))
        return nullptr;
    return registerExtension(info.extensionId, root, info.isAppDeployed, info.nativeLibName, info.initializerName,
                             info.finalizerName.value_or(""));
}

StaticExtensionRecord* ExtensionRegistry::registerExtension(const std::string& id, const std::string& directory,
                                                            bool appDeployed, const std::string& nativeLibrary,
                                                            const std::string& initializer,
                                                            const std::string& finalizer)
{
    if (records_.count(id))
        return nullptr;
    auto record = std::make_unique<StaticExtensionRecord>(table_, hideSymbols_, id, directory, appDeployed,
                                                          nativeLibrary, initializer, finalizer);
    StaticExtensionRecord* result = record.get();
    records_.emplace(id, std::move(record));
    return result;
}

StaticExtensionRecord* ExtensionRegistry::findExtension(const std::string& id) const
{
    auto found = records_.find(id);
    return found == records_.end() ? nullptr : found->second.get();
}

void ExtensionRegistry::initializeExtension(StaticExtensionRecord& record)
{
    if (record.state != ExtensionRecord::kInitialized)
        record.state = record.initialize() ? ExtensionRecord::kInitialized : ExtensionRecord::kFailed;
}

} // namespace extensions
