#pragma once

#include "extensions/ExtensionRecord.h"

namespace extensions {

struct StaticExtensionSymbol;

// An extension linked into the program: its initializer and finalizer come from the static table.
class StaticExtensionRecord final : public ExtensionRecord
{
public:
    StaticExtensionRecord(const StaticExtensionSymbol* table, bool hideSymbols, std::string id, std::string directory,
                          bool appDeployed, std::string nativeLibrary, std::string initializerName,
                          std::string finalizerName);

    bool callContextInitializer(const uint8_t* contextType, ext_context handle, uint32_t* count,
                                const ext_named_function** functions) override;
    void callContextFinalizer(ext_context handle) override;
    // Always succeeds: an extension without an initializer in the table has contexts without functions.
    bool initialize() override;
    void finalize() override;

    ext_initializer findInitializer() const;
    ext_finalizer findFinalizer() const;

    void* extensionData = nullptr;
    ext_context_initializer contextInitializer = nullptr;
    ext_context_finalizer contextFinalizer = nullptr;

private:
    void* find(const std::string& symbol) const;

    const StaticExtensionSymbol* table_;
    bool hideSymbols_;
};

} // namespace extensions
