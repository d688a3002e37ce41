#pragma once

#include "extensions/ExtensionApi.h"

#include "vm/core/Atom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace extensions {

class ScriptValueHost;
class StaticExtensionRecord;
struct ExtensionContextHandle;

// The native side of one script ExtensionContext: its extension, the functions its context
// initializer registered, the handle extension code knows it by, and the bracket around every
// call into extension code (values handed out, buffers, acquired bitmaps, the thread's stack of
// current contexts).
class ExtensionContextObject
{
public:
    // Script errors a call raises; 0 when it raises none.
    enum Error : int32_t {
        kNoError = 0,
        kNoSuchMethod = 3500,
        kDisposedError = 3501,
        kInvalidValue = 3502,
        kInvalidState = 3503,
    };

    struct CallResult
    {
        vm::Atom value = vm::kNullObjectAtom;
        int32_t error = kNoError;
    };

    explicit ExtensionContextObject(ScriptValueHost& host);
    ~ExtensionContextObject();
    ExtensionContextObject(const ExtensionContextObject&) = delete;
    ExtensionContextObject& operator=(const ExtensionContextObject&) = delete;

    // Binds the context to its extension and asks the context initializer for its functions. A
    // null type reaches the extension as "". A context made by script code skips this and has no
    // extension and no functions.
    void initContext(StaticExtensionRecord& record, const std::string* contextType);
    bool registerFunction(const std::string& name, ext_function function, void* data);

    // Runs a registered function with the arguments; the error names the script error to raise.
    CallResult call(const std::string& name, const vm::Atom* arguments, uint32_t count);
    // Runs the context finalizer once (when the player still runs) and closes the handle.
    void dispose(bool playerRunning = true);
    bool disposed() const { return disposed_; }

    ext_context handle() const;
    StaticExtensionRecord* extension() const { return extension_; }
    ScriptValueHost& host() const { return host_; }

    void* nativeData = nullptr;
    // The script object the context serves; the script layer sets and reads it.
    void* scriptObject = nullptr;

    // The current context of the calling thread: the innermost one inside an extension call.
    static ExtensionContextObject* currentContext();
    // The live context of a handle, or null (unknown, disposed or collected).
    static ExtensionContextObject* contextForHandle(ext_context handle);
    // Queues a "status" event for the handle's context on the player's main thread; any thread.
    static bool postStatusEvent(ext_context handle, const char* code, size_t codeLength, const char* level,
                                size_t levelLength);

    // Used by the C interface during a call.
    bool isValidValue(vm::Atom value) const;
    void handOut(vm::Atom value);
    // A NUL-terminated copy living until the innermost call returns.
    const uint8_t* keepText(const std::string& text);
    bool hasAcquiredBitmap() const { return !acquiredBitmaps_.empty(); }
    bool isAcquired(vm::Atom bitmap) const;
    void addAcquired(vm::Atom bitmap) { acquiredBitmaps_.push_back(bitmap); }
    bool removeAcquired(vm::Atom bitmap);

private:
    void enterExtensionCall();
    // The number of bitmaps that were still acquired and are now released.
    size_t leaveExtensionCall();

    struct FunctionEntry
    {
        ext_function function;
        void* data;
    };

    ScriptValueHost& host_;
    StaticExtensionRecord* extension_ = nullptr;
    bool disposed_ = false;
    std::unordered_map<std::string, FunctionEntry> functionTable_;
    int32_t callDepth_ = 0;
    std::optional<std::unordered_set<vm::Atom>> handleSet_;
    std::unique_ptr<ExtensionContextHandle> handle_;
    std::vector<std::vector<std::unique_ptr<char[]>>> callBuffers_;
    std::vector<vm::Atom> acquiredBitmaps_;
};

} // namespace extensions
