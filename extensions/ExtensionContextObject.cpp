#include "extensions/ExtensionContextObject.h"

#include "extensions/ScriptValueHost.h"
#include "extensions/StaticExtensionRecord.h"

#include <cstring>
#include <mutex>

namespace extensions {

// What extension code holds for a context. Status events posted from other threads find their
// context through the live handle table; the serial tells a reused address from the handle that
// posted.
struct ExtensionContextHandle
{
    ExtensionContextObject* context;
    ScriptValueHost* host;
    uint64_t serial;
};

namespace {

struct LiveHandles
{
    std::mutex lock;
    std::unordered_set<ExtensionContextHandle*> handles;
    uint64_t nextSerial = 1;
};

LiveHandles& liveHandles()
{
    static LiveHandles table;
    return table;
}

thread_local std::vector<ExtensionContextObject*> currentContexts;

} // namespace

ExtensionContextObject::ExtensionContextObject(ScriptValueHost& host) : host_(host) {}

ExtensionContextObject::~ExtensionContextObject()
{
    dispose();
    // A call cannot be in progress here: the object is alive while its script object runs.
    if (handle_) {
        LiveHandles& table = liveHandles();
        std::lock_guard<std::mutex> guard(table.lock);
        table.handles.erase(handle_.get());
    }
}

ext_context ExtensionContextObject::handle() const
{
    return handle_.get();
}

void ExtensionContextObject::initContext(StaticExtensionRecord& record, const std::string* contextType)
{
    extension_ = &record;
    {
        LiveHandles& table = liveHandles();
        std::lock_guard<std::mutex> guard(table.lock);
        handle_ = std::make_unique<ExtensionContextHandle>(ExtensionContextHandle{this, &host_, table.nextSerial++});
        table.handles.insert(handle_.get());
    }
    std::string type = contextType ? *contextType : std::string();
    uint32_t count = 0;
    const ext_named_function* functions = nullptr;
    enterExtensionCall();
    record.callContextInitializer(reinterpret_cast<const uint8_t*>(type.c_str()), handle_.get(), &count, &functions);
    leaveExtensionCall();
    if (!functions)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry without a name or function can never be called: skip it.
        if (functions[i].name && functions[i].function)
            registerFunction(reinterpret_cast<const char*>(functions[i].name), functions[i].function,
                             functions[i].functionData);
    }
}

bool ExtensionContextObject::registerFunction(const std::string& name, ext_function function, void* data)
{
    return functionTable_.emplace(name, FunctionEntry{function, data}).second;
}

ExtensionContextObject::CallResult ExtensionContextObject::call(const std::string& name, const vm::Atom* arguments,
                                                                uint32_t count)
{
    if (disposed_)
        return {vm::kNullObjectAtom, kDisposedError};
    auto found = functionTable_.find(name);
    if (found == functionTable_.end())
        return {vm::kNullObjectAtom, kNoSuchMethod};
    FunctionEntry entry = found->second;
    enterExtensionCall();
    std::vector<ext_value> values;
    if (arguments && count) {
        values.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            vm::Atom value = arguments[i];
            handOut(value);
            values.push_back(vm::atomIsNull(value) ? 0 : value);
        }
    }
    ext_value result = entry.function(handle_.get(), entry.data, uint32_t(values.size()),
                                      values.empty() ? nullptr : values.data());
    bool valid = result == 0 || isValidValue(result);
    size_t leftAcquired = leaveExtensionCall();
    if (leftAcquired)
        return {vm::kNullObjectAtom, kInvalidState};
    if (result == 0)
        return {vm::kNullObjectAtom, kNoError};
    if (!valid)
        return {vm::kNullObjectAtom, kInvalidValue};
    return {vm::Atom(result), kNoError};
}

void ExtensionContextObject::dispose(bool playerRunning)
{
    if (disposed_)
        return;
    if (extension_ && extension_->state == ExtensionRecord::kInitialized && playerRunning) {
        enterExtensionCall();
        extension_->callContextFinalizer(handle_.get());
        leaveExtensionCall();
    }
    if (handle_) {
        LiveHandles& table = liveHandles();
        std::lock_guard<std::mutex> guard(table.lock);
        table.handles.erase(handle_.get());
    }
    disposed_ = true;
}

void ExtensionContextObject::enterExtensionCall()
{
    if (callDepth_++ == 0)
        handleSet_.emplace();
    callBuffers_.emplace_back();
    currentContexts.push_back(this);
}

size_t ExtensionContextObject::leaveExtensionCall()
{
    if (--callDepth_ == 0) {
        for (vm::Atom value : *handleSet_)
            host_.unpin(value);
        handleSet_.reset();
    }
    callBuffers_.pop_back();
    size_t acquired = acquiredBitmaps_.size();
    for (vm::Atom bitmap : acquiredBitmaps_)
        host_.unlockBitmap(bitmap);
    acquiredBitmaps_.clear();
    currentContexts.pop_back();
    return acquired;
}

ExtensionContextObject* ExtensionContextObject::currentContext()
{
    return currentContexts.empty() ? nullptr : currentContexts.back();
}

ExtensionContextObject* ExtensionContextObject::contextForHandle(ext_context handle)
{
    ExtensionContextObject* current = currentContext();
    if (current && current->handle_.get() == handle && !current->disposed_)
        return current;
    LiveHandles& table = liveHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto* live = static_cast<ExtensionContextHandle*>(handle);
    return table.handles.count(live) ? live->context : nullptr;
}

bool ExtensionContextObject::postStatusEvent(ext_context handle, const char* code, size_t codeLength,
                                             const char* level, size_t levelLength)
{
    ScriptValueHost* host = nullptr;
    uint64_t serial = 0;
    auto* posting = static_cast<ExtensionContextHandle*>(handle);
    {
        LiveHandles& table = liveHandles();
        std::lock_guard<std::mutex> guard(table.lock);
        if (!table.handles.count(posting))
            return false;
        host = posting->host;
        serial = posting->serial;
    }
    std::string codeText(code, codeLength);
    std::string levelText(level, levelLength);
    return host->postToMainThread([posting, serial, codeText, levelText] {
        ExtensionContextObject* context = nullptr;
        {
            LiveHandles& table = liveHandles();
            std::lock_guard<std::mutex> guard(table.lock);
            if (table.handles.count(posting) && posting->serial == serial)
                context = posting->context;
        }
        if (context)
            context->host_.dispatchStatus(*context, codeText, levelText);
    });
}

bool ExtensionContextObject::isValidValue(vm::Atom value) const
{
    // A word with no tag and a payload is no script value at all.
    if (vm::atomKind(value) == vm::kUnusedTag)
        return value == 0;
    if (!vm::atomHoldsPointer(value))
        return true;
    return handleSet_ && handleSet_->count(value);
}

void ExtensionContextObject::handOut(vm::Atom value)
{
    if (vm::atomHoldsPointer(value) && handleSet_ && handleSet_->insert(value).second)
        host_.pin(value);
}

const uint8_t* ExtensionContextObject::keepText(const std::string& text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    callBuffers_.back().push_back(std::move(copy));
    return reinterpret_cast<const uint8_t*>(callBuffers_.back().back().get());
}

bool ExtensionContextObject::isAcquired(vm::Atom bitmap) const
{
    for (vm::Atom held : acquiredBitmaps_) {
        if (held == bitmap)
            return true;
    }
    return false;
}

bool ExtensionContextObject::removeAcquired(vm::Atom bitmap)
{
    for (auto it = acquiredBitmaps_.begin(); it != acquiredBitmaps_.end(); ++it) {
        if (*it == bitmap) {
            acquiredBitmaps_.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace extensions
