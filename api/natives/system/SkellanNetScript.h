#pragma once

#include <cstdint>
#include <string>

namespace vm {
class String;
class VMObject;
}

namespace api {

// The natives of skellan.net's functions: navigation to a URL in a window and a request whose
// answer nobody reads. Every refusal raises before anything is queued.
class SkellanNetScript {
public:
    static void navigateToURL(vm::VMObject* global, vm::VMObject* request, vm::String* window);
    static void sendToURL(vm::VMObject* global, vm::VMObject* request);
    // The URL policy for a data load by the running content: a refusal with an error of its own
    // raises it, naming the operation; false for a refusal without one.
    static bool checkLoadPolicy(vm::VMObject* anyObject, const char* apiName, const std::string& url, bool needsPolicyCheck);
    // SecurityError 2146 naming the operation when the player allows no networking at all.
    static void checkNetworkingAllowed(vm::VMObject* anyObject, const char* apiName);

    // A URL that runs script where it is opened: after any "pcast:", "feed:", "jar:" and "blob:"
    // prefixes, its scheme (letters and digits only) ends in "script" or begins with "data" or
    // "zqcommand".
    static bool isScriptingUrl(const std::string& url);
    // The navigation rule of a sandbox type with the player's navigation switch.
    static bool navigationAccepts(const std::string& url, int32_t sandboxType, bool navigationSwitch);
};

} // namespace api
