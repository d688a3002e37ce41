#pragma once

#include <cstdint>

namespace vm {

// One trait of a block's trait table, read without checks: only tables the
// parser has validated are read this way.
struct TraitEntry {
    enum Kind : uint8_t { kSlot = 0, kMethod = 1, kGetter = 2, kSetter = 3, kClass = 4, kFunction = 5, kConst = 6 };
    static constexpr uint8_t kFinalBit = 0x10;
    static constexpr uint8_t kOverrideBit = 0x20;
    static constexpr uint8_t kMetadataBit = 0x40;

    uint32_t nameIndex = 0;
    uint8_t kindByte = 0;
    uint32_t id = 0;        // slot id or dispatch id
    uint32_t typeIndex = 0; // slots: type multiname
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0;
    uint32_t index = 0;     // method or class index
    const uint8_t* metadata = nullptr;

    Kind kind() const { return Kind(kindByte & 0x0F); }
    bool isSlotLike() const { return kind() == kSlot || kind() == kConst || kind() == kClass; }
    bool isMethodLike() const { return kind() == kMethod || kind() == kGetter || kind() == kSetter; }

    static uint32_t readU32(const uint8_t*& p);
    // Reads the entry at p and moves p past it.
    static void read(const uint8_t*& p, TraitEntry& entry);
};

} // namespace vm
