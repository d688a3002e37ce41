#include "vm/abc/BlockNatives.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Traits.h"

#include "gc/GCHeap.h"

#include <cstring>
#include <mutex>

namespace vm {

namespace {

void generalInvoker() {}
void numberInvoker() {}

std::mutex& pairsLock()
{
    static std::mutex lock;
    return lock;
}

struct PoolCorePair {
    PoolObject* pool;
    VMCore* core;
};

} // namespace

void BlockNatives::recordPool(CompiledBlockDescriptor* descriptor, PoolObject* pool, VMCore* core)
{
    std::lock_guard<std::mutex> guard(pairsLock());
    auto* start = static_cast<PoolCorePair*>(descriptor->pairsStart);
    auto* end = static_cast<PoolCorePair*>(descriptor->pairsEnd);
    auto* capacity = static_cast<PoolCorePair*>(descriptor->pairsCapacity);
    if (end == capacity) {
        size_t count = size_t(end - start);
        size_t grown = count ? count * 2 : 4;
        auto* fresh = static_cast<PoolCorePair*>(gc::GCHeap::systemAlloc(sizeof(PoolCorePair) * grown));
        if (count)
            std::memcpy(fresh, start, sizeof(PoolCorePair) * count);
        gc::GCHeap::systemFree(start);
        start = fresh;
        end = fresh + count;
        capacity = fresh + grown;
    }
    *end++ = {pool, core};
    descriptor->pairsStart = start;
    descriptor->pairsEnd = end;
    descriptor->pairsCapacity = capacity;
}

PoolObject* BlockNatives::poolFor(const CompiledBlockDescriptor* descriptor, const VMCore* core)
{
    std::lock_guard<std::mutex> guard(pairsLock());
    auto* start = static_cast<const PoolCorePair*>(descriptor->pairsStart);
    auto* end = static_cast<const PoolCorePair*>(descriptor->pairsEnd);
    for (const PoolCorePair* pair = end; pair != start; --pair) {
        if (pair[-1].core == core)
            return pair[-1].pool;
    }
    return nullptr;
}

void (*BlockNatives::invokerThunk(Invoker which))()
{
    return which == kNumberInvoker ? &numberInvoker : &generalInvoker;
}

BlockNatives::BlockNatives(VMCore* core, const char* const* versionedUris, CompiledBlockDescriptor* descriptor,
                           uint32_t methodCount, uint32_t classCount)
    : core_(core)
    , descriptor_(descriptor)
    , blockBytes_(descriptor ? descriptor->blockBytes : nullptr)
    , blockLength_(descriptor ? uint32_t(descriptor->blockLength) : 0)
{
    if (methodCount >= (1u << 29) || classCount >= (1u << 29))
        gc::GCHeap::abortObjectTooLarge();
    methods_.assign(methodCount ? methodCount : 1, nullptr);
    classes_.assign(classCount ? classCount : 1, nullptr);
    if (versionedUris)
        core->addVersionedUris(versionedUris);
}

void BlockNatives::fillMethods(const NativeMethodEntry* entries)
{
    for (; entries->methodId != -1; ++entries) {
        if (entries->methodId >= 0 && uint32_t(entries->methodId) < methods_.size())
            methods_[uint32_t(entries->methodId)] = entries;
    }
}

void BlockNatives::fillClasses(const NativeClassEntry* entries)
{
    for (; entries->classId != -1; ++entries) {
        if (entries->classId >= 0 && uint32_t(entries->classId) < classes_.size())
            classes_[uint32_t(entries->classId)] = entries;
    }
}

PoolObject* BlockNatives::parse(Domain* domain)
{
    return AbcParser::decode(core_, blockBytes_, blockLength_, nullptr, domain, this, 50);
}

const NativeMethodEntry* BlockNatives::nativeEntry(uint32_t methodId) const
{
    return methodId < methods_.size() ? methods_[methodId] : nullptr;
}

const NativeClassEntry* BlockNatives::classEntry(uint32_t classId) const
{
    return classId < classes_.size() ? classes_[classId] : nullptr;
}

bool BlockNatives::hasNatives() const
{
    for (const NativeMethodEntry* entry : methods_) {
        if (entry)
            return true;
    }
    for (const NativeClassEntry* entry : classes_) {
        if (entry)
            return true;
    }
    return false;
}

bool BlockNatives::compiledBody(const Multiname* returnType, uint32_t methodId, Binding& binding,
                                CompiledCode& code) const
{
    code = nullptr;
    if (!descriptor_ || methodId >= descriptor_->methodCount || !descriptor_->methodTable ||
        !descriptor_->methodTable[methodId])
        return false;
    code = descriptor_->methodTable[methodId];
    Invoker invoker = kGeneralInvoker;
    CoreTypes* types = core_->types;
    Traits* number = types->builtin(kBuiltinNumber);
    if (number && returnType) {
        Multiname numberName;
        numberName.name = number->name();
        numberName.ns = number->ns();
        numberName.flags = Multiname::kQualified;
        if (returnType->matches(&numberName))
            invoker = kNumberInvoker;
    }
    binding = {nullptr, 0, invokerThunk(invoker)};
    return true;
}

bool BlockNatives::methodMark(uint32_t methodId) const
{
    return descriptor_ && descriptor_->methodMarks && methodId < descriptor_->methodCount &&
           descriptor_->methodMarks[methodId] > 0;
}

} // namespace vm
