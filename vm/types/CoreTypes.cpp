#include "vm/types/CoreTypes.h"

#include "vm/core/VMCore.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/MethodInfo.h"

#include "gc/GC.h"
#include "gc/ManualAllocator.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace vm {

namespace {

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const VMCore*, CoreTypes*>& registry()
{
    static std::unordered_map<const VMCore*, CoreTypes*> map;
    return map;
}

// Records left behind by cores destroyed without detach; their collector is
// gone, so they can neither be used nor safely destroyed.
std::vector<CoreTypes*>& retired()
{
    static std::vector<CoreTypes*> records;
    return records;
}

} // namespace

void* CoreTypes::operator new(size_t size)
{
    return gc::manualAlloc(size);
}

void CoreTypes::operator delete(void* memory)
{
    gc::manualFree(memory);
}

CoreTypes::CoreTypes(VMCore* core)
    : gc::GCRoot(core->collector())
    , core_(core)
    , lookup_(DefinitionLookup::create(core))
    , emptySecondaryList_(static_cast<Traits**>(
          core->collector()->alloc(sizeof(Traits*), gc::GC::kContainsPointers | gc::GC::kZero)))
{
}

CoreTypes* CoreTypes::attach(VMCore* core)
{
    if (CoreTypes* existing = of(core))
        return existing;
    auto* types = new CoreTypes(core);
    core->methodNameWriter = &MethodInfo::writeNameOf;
    std::lock_guard<std::mutex> guard(registryLock());
    auto found = registry().find(core);
    if (found != registry().end())
        retired().push_back(found->second);
    registry()[core] = types;
    return types;
}

CoreTypes* CoreTypes::of(const VMCore* core)
{
    std::lock_guard<std::mutex> guard(registryLock());
    auto found = registry().find(core);
    if (found == registry().end() || found->second->collector() != core->collector())
        return nullptr;
    return found->second;
}

void CoreTypes::detach(VMCore* core)
{
    CoreTypes* types = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        auto found = registry().find(core);
        if (found == registry().end())
            return;
        types = found->second;
        registry().erase(found);
    }
    delete types;
}

} // namespace vm
