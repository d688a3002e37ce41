#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace extensions {

class ExtensionContextObject;
class ExtensionRegistry;
class ScriptValueHost;

// The rules of the ExtensionContext class's static natives; the script layer raises the errors
// they answer (0 for none).
class ExtensionHost
{
public:
    enum Error : int32_t {
        kNoError = 0,
        kNotAvailableHere = 3731,   // IllegalOperationError: a worker's player
        kNullArgument = 2007,       // TypeError naming "extensionID"
        kInvalidArgument = 1508,    // ArgumentError naming "extensionID"
        kApplicationOnly = 3205,    // SecurityError: code outside the application's own sandbox
    };

    // Where the caller runs: the root player or a worker's, and whether its code is the application's.
    struct Caller
    {
        bool primordial = true;
        bool applicationCode = true;
    };

    ExtensionHost(ExtensionRegistry& registry, ScriptValueHost& values) : registry_(registry), values_(values) {}

    // A new context of the extension, or none (unknown id, failed initialization).
    int32_t createExtensionContext(const Caller& caller, const std::string* extensionId, const std::string* contextType,
                                   std::unique_ptr<ExtensionContextObject>& out);
    int32_t extensionDirectory(const Caller& caller, const std::string* extensionId, std::string& out);

private:
    ExtensionRegistry& registry_;
    ScriptValueHost& values_;
};

} // namespace extensions
