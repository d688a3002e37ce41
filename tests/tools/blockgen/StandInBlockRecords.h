#pragma once

// The records the generated block sources need from the VM (declared for real by the VM's block
// records header), with the same layout, so the generator's output can be compiled and checked
// before the VM has them.

#include <cstdint>

namespace vm {

using Atom = uintptr_t;
class MethodEnv;
class String;
class Namespace;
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

} // namespace vm
