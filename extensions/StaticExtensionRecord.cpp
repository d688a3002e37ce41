#include "extensions/StaticExtensionRecord.h"

#include "extensions/StaticExtensionTable.h"

namespace extensions {

StaticExtensionRecord::StaticExtensionRecord(const StaticExtensionSymbol* table, bool hideSymbols, std::string id,
                                             std::string directory, bool appDeployed, std::string nativeLibrary,
                                             std::string initializerName, std::string finalizerName)
    : ExtensionRecord(std::move(id), std::move(directory), appDeployed, std::move(nativeLibrary),
                      std::move(initializerName), std::move(finalizerName)),
      table_(table), hideSymbols_(hideSymbols)
{
}

void* StaticExtensionRecord::find(const std::string& symbol) const
{
    if (symbol.empty())
        return nullptr;
    return lookupStaticSymbol(table_, (hideSymbols_ ? id + "_" + symbol : symbol).c_str());
}

ext_initializer StaticExtensionRecord::findInitializer() const
{
    return reinterpret_cast<ext_initializer>(find(initializerName));
}

ext_finalizer StaticExtensionRecord::findFinalizer() const
{
    return reinterpret_cast<ext_finalizer>(find(finalizerName));
}

bool StaticExtensionRecord::initialize()
{
    if (ext_initializer initializer = findInitializer())
        initializer(&extensionData, &contextInitializer, &contextFinalizer);
    return true;
}

void StaticExtensionRecord::finalize()
{
    if (ext_finalizer finalizer = findFinalizer())
        finalizer(extensionData);
}

bool StaticExtensionRecord::callContextInitializer(const uint8_t* contextType, ext_context handle, uint32_t* count,
                                                   const ext_named_function** functions)
{
    if (!contextInitializer)
        return false;
    contextInitializer(extensionData, contextType, handle, count, functions);
    return true;
}

void StaticExtensionRecord::callContextFinalizer(ext_context handle)
{
    if (contextFinalizer)
        contextFinalizer(handle);
}

} // namespace extensions
