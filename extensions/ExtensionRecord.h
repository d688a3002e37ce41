#pragma once

#include "extensions/ExtensionApi.h"

#include <cstdint>
#include <string>

namespace extensions {

// One registered extension.
class ExtensionRecord
{
public:
    enum State : int32_t { kNotInitialized = 0, kInitialized = 1, kFailed = 3 };

    ExtensionRecord(std::string id, std::string directory, bool appDeployed, std::string nativeLibrary,
                    std::string initializerName, std::string finalizerName)
        : id(std::move(id)), directory(std::move(directory)), appDeployed(appDeployed),
          nativeLibrary(std::move(nativeLibrary)), initializerName(std::move(initializerName)),
          finalizerName(std::move(finalizerName))
    {
    }
    virtual ~ExtensionRecord() = default;

    // Whether a context initializer exists and ran.
    virtual bool callContextInitializer(const uint8_t* contextType, ext_context handle, uint32_t* count,
                                        const ext_named_function** functions) = 0;
    virtual void callContextFinalizer(ext_context handle) = 0;
    virtual bool initialize() = 0;
    virtual void finalize() = 0;

    const std::string id;
    // What script code gets as the extension's directory.
    const std::string directory;
    const bool appDeployed;
    // Kept as read: nothing is loaded dynamically.
    const std::string nativeLibrary;
    const std::string initializerName;
    const std::string finalizerName;
    State state = kNotInitialized;
};

} // namespace extensions
