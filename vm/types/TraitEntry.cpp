#include "vm/types/TraitEntry.h"

namespace vm {

uint32_t TraitEntry::readU32(const uint8_t*& p)
{
    uint32_t result = p[0];
    if (!(result & 0x80)) {
        p += 1;
        return result;
    }
    result = (result & 0x7F) | (uint32_t(p[1]) << 7);
    if (!(result & 0x4000)) {
        p += 2;
        return result;
    }
    result = (result & 0x3FFF) | (uint32_t(p[2]) << 14);
    if (!(result & 0x200000)) {
        p += 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(p[3]) << 21);
    if (!(result & 0x10000000)) {
        p += 4;
        return result;
    }
    result = (result & 0x0FFFFFFF) | (uint32_t(p[4] & 0x0F) << 28);
    p += 5;
    return result;
}

void TraitEntry::read(const uint8_t*& p, TraitEntry& entry)
{
    entry = TraitEntry {};
    entry.nameIndex = readU32(p);
    entry.kindByte = *p++;
    switch (entry.kind()) {
    case kSlot:
    case kConst:
        entry.id = readU32(p);
        entry.typeIndex = readU32(p);
        entry.valueIndex = readU32(p);
        if (entry.valueIndex)
            entry.valueKind = *p++;
        break;
    case kClass:
    case kFunction:
        entry.id = readU32(p);
        entry.index = readU32(p);
        break;
    default:
        entry.id = readU32(p);
        entry.index = readU32(p);
        break;
    }
    if (entry.kindByte & kMetadataBit) {
        entry.metadata = p;
        uint32_t count = readU32(p);
        for (uint32_t i = 0; i < count; ++i)
            readU32(p);
    }
}

} // namespace vm
