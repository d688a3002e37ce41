#include "extensions/ExtensionHost.h"

#include "extensions/ExtensionContextObject.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionRecord.h"

namespace extensions {

int32_t ExtensionHost::createExtensionContext(const Caller& caller, const std::string* extensionId,
                                              const std::string* contextType,
                                              std::unique_ptr<ExtensionContextObject>& out)
{
    if (!caller.primordial)
        return kNotAvailableHere;
    // Native code runs on the application's behalf only: content it loaded gets no contexts.
    if (!caller.applicationCode)
        return kApplicationOnly;
    StaticExtensionRecord* record = extensionId ? registry_.findExtension(*extensionId) : nullptr;
    if (!record)
        return kNoError;
    ExtensionRegistry::initializeExtension(*record);
    if (record->state != ExtensionRecord::kInitialized)
        return kNoError;
    out = std::make_unique<ExtensionContextObject>(values_);
    out->initContext(*record, contextType);
    return kNoError;
}

int32_t ExtensionHost::extensionDirectory(const Caller& caller, const std::string* extensionId, std::string& out)
{
    if (!caller.primordial)
        return kNotAvailableHere;
    if (!extensionId)
        return kNullArgument;
    StaticExtensionRecord* record = registry_.findExtension(*extensionId);
    if (!record)
        return kInvalidArgument;
    out = record->directory;
    return kNoError;
}

} // namespace extensions
