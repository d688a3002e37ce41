#include "vm/core/CompatibilityFlags.h"

namespace vm {

void CompatibilityFlags::wordsForVersion(int32_t version, uint16_t& word16, uint8_t& word8)
{
    word16 = 0;
    word8 = 0;
    if (version > 1)
        word16 |= 0xeedf;
    if (version > 3) {
        word16 |= 0xffdf;
        word8 |= 1;
    }
    if (version > 4) {
        word16 |= 0xffdf;
        word8 |= 5;
    }
    if (version > 5) {
        word16 = 0xffff;
        word8 |= 7;
    }
    if (version > 8)
        word8 |= 0xf;
    if (version > 11)
        word8 |= 0x3f;
}

CompatibilityFlags* CompatibilityFlags::create(gc::GC* collector, int32_t version)
{
    auto* flags = new (collector, 0) CompatibilityFlags();
    wordsForVersion(version, flags->word16, flags->word8);
    return flags;
}

} // namespace vm
