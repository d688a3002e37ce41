#pragma once

#include "vm/abc/BlockRecords.h"

#include <cstdint>
#include <vector>

namespace vm {

class Domain;
class PoolObject;
class VMCore;
struct Multiname;

// The binding record of one parse: a block's native method and class tables
// by id and its compiled-block descriptor with the method table.
class BlockNatives {
public:
    // What a compiled body is bound through: a general or a Number invoker.
    struct Binding {
        void (*handler)();
        int64_t adjustment;
        void (*thunk)();
    };
    enum Invoker { kGeneralInvoker = 1, kNumberInvoker = 2 };

    BlockNatives(VMCore* core, const char* const* versionedUris, CompiledBlockDescriptor* descriptor,
                 uint32_t methodCount, uint32_t classCount);
    BlockNatives(const BlockNatives&) = delete;
    BlockNatives& operator=(const BlockNatives&) = delete;

    void fillMethods(const NativeMethodEntry* entries);
    void fillClasses(const NativeClassEntry* entries);
    // Loads the descriptor's block with no toplevel at API version 50.
    PoolObject* parse(Domain* domain);

    const NativeMethodEntry* nativeEntry(uint32_t methodId) const;
    const NativeClassEntry* classEntry(uint32_t classId) const;
    bool compiledBody(const Multiname* returnType, uint32_t methodId, Binding& binding, CompiledCode& code) const;
    bool methodMark(uint32_t methodId) const;
    bool hasNatives() const;

    VMCore* core() const { return core_; }
    CompiledBlockDescriptor* descriptor() const { return descriptor_; }
    const uint8_t* blockBytes() const { return blockBytes_; }
    uint32_t blockLength() const { return blockLength_; }

    // The descriptor's run-time list of (pool, core) pairs: every parse appends one; compiled code
    // finds its core's latest pool. Appends and scans from several threads never overlap.
    static void recordPool(CompiledBlockDescriptor* descriptor, PoolObject* pool, VMCore* core);
    static PoolObject* poolFor(const CompiledBlockDescriptor* descriptor, const VMCore* core);

    // The addresses compiled-body bindings carry as thunks, so that they can
    // be told apart until the invokers of the execution layer exist.
    static void (*invokerThunk(Invoker which))();

private:
    VMCore* core_;
    CompiledBlockDescriptor* descriptor_;
    const uint8_t* blockBytes_;
    uint32_t blockLength_;
    std::vector<const NativeMethodEntry*> methods_;
    std::vector<const NativeClassEntry*> classes_;
};

} // namespace vm
