#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace vm {

// 24 switch bits chosen by content version that select older or newer
// behaviour: bits 0-15 in a 16-bit word, bits 16-23 in an 8-bit word.
class CompatibilityFlags : public gc::GCObject {
public:
    enum Bit : int {
        kXmlTextForNonXmlValues = 0,
        kConstructThroughNonClassRaises = 1,
        kVectorIndexRangeError = 2,
        kDecimalStopsAtNumberEnd = 4,
        kFixedRounding = 5,
        kNumericSortSwitch = 6,
        kXmlKeepsNulChars = 7,
        kComparatorResultSwitch = 8,
        kMinMaxPreferFirstZero = 10,
        kNewerLocaleCompare = 13,
        kXmlStrictEndTags = 14,
        kLongUtf8Forms = 15,
        kSealedArraySwitch = 16,
        kTypedVectorAnyAccess = 18,
        kStackTracesWithoutDebugger = 19,
        kXmlDetachBeforeInsert = 20,
    };

    static CompatibilityFlags* create(gc::GC* collector, int32_t version);
    // The words for a content version, each step adding to the previous.
    static void wordsForVersion(int32_t version, uint16_t& word16, uint8_t& word8);

    bool bit(int n) const { return n < 16 ? (word16 >> n) & 1 : (word8 >> (n - 16)) & 1; }
    bool stopsDecimalAtNumberEnd() const { return bit(kDecimalStopsAtNumberEnd); }
    bool fixedRounding() const { return bit(kFixedRounding); }
    bool longUtf8Forms() const { return bit(kLongUtf8Forms); }
    bool xmlTextForNonXmlValues() const { return bit(kXmlTextForNonXmlValues); }
    bool xmlKeepsNulChars() const { return bit(kXmlKeepsNulChars); }
    bool xmlStrictEndTags() const { return bit(kXmlStrictEndTags); }
    bool xmlDetachBeforeInsert() const { return bit(kXmlDetachBeforeInsert); }

    uint16_t word16 = 0;
    uint8_t word8 = 0;
    // The embedder's own switches for the same content version.
    uint64_t embedderSwitches = 0;
};

} // namespace vm
