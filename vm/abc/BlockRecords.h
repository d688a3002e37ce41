#pragma once

// The stored records of compiled blocks that generated block sources fill in: the descriptor of a
// shipped block with its method table, and the entries of the native method and class tables.
// Generated code initializes them with designated initializers, so fields and their order are fixed.

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class MethodEnv;
class Namespace;
class String;
class VMObject;

using CompiledCode = void (*)();

struct ActivationEntry {
    int32_t initializer;
    uint32_t zero4;
    CompiledCode code;
};

struct CompiledBlockDescriptor {
    uint8_t digest[20];
    uint32_t zero20;
    const uint8_t* blockBytes;
    uint64_t blockLength;
    const void* debugRecords;
    const CompiledCode* methodTable;
    uint64_t methodCount;
    const uint32_t* methodMarks;
    uint8_t zero72[16];
    const ActivationEntry* activations;
    uint8_t zero96[32];
    // Run-time list of (PoolObject, VMCore) pairs, appended to by every core that parses the block.
    void* pairsStart;
    void* pairsEnd;
    void* pairsCapacity;
    uint64_t zero152;
};

struct NativeMethodEntry {
    void (*handler)();
    int64_t adjustment;
    void (*thunk)();
    int32_t methodId;
};

struct NativeClassEntry {
    void (*creator)();
    int32_t classId;
    uint16_t classSize;
    uint16_t classSlotOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotOffset;
    uint8_t classFlag;
    uint8_t instanceFlagA;
    uint8_t instanceFlagB;
};

static_assert(sizeof(CompiledBlockDescriptor) == 160, "the descriptor record is 160 bytes");
static_assert(sizeof(ActivationEntry) == 16, "activation entries are 16 bytes");

} // namespace vm
