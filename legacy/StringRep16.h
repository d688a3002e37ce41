#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gc/GCFinalizedObject.h"

namespace legacy {

// A first-generation 16-bit string. Text made for content below version 6 is old content: its
// units carry the system multi-byte encoding (Latin-1 here, so one byte per unit) instead of
// UTF-16. A concatenation is a node over its two operands, flattened on first read. Strings of a
// context live in its collector (exactly traced); a string made on the native stack is a scratch copy.
class StringRep16 : public gc::GCFinalizedObject {
public:
    StringRep16(std::u16string units, bool oldContent);
    // A concatenation node; both operands must outlive it and be non-empty.
    StringRep16(const StringRep16& left, const StringRep16& right);

    // The flat text (flattens a node first).
    const std::u16string& units() const;
    std::uint32_t length() const { return m_length; }
    bool oldContent() const { return m_oldContent; }
    bool empty() const { return m_length == 0; }
    bool isFlat() const { return m_left == nullptr; }
    // A concatenation node keeps its operands, and a name its folded twin.
    bool gcTrace(gc::GC* collector, std::size_t cursor) override;

    // The 8-bit form for the wire: UTF-8, or the multi-byte encoding for old content (units of
    // 256 and above as two bytes, high first).
    std::string newEncodedCopy() const;
    // The byte length of that form, without making it.
    std::size_t encodedLength() const;
    // The unit at an index; NaN below 0, and at or beyond the end NaN (0 for old content).
    double charCodeAt(std::int64_t index) const;
    // Equal text; multi-byte and Unicode units compare only while both are ASCII.
    static bool equals(const StringRep16& a, const StringRep16& b);
    static bool equalsUnits(std::u16string_view units, bool oldContent, const StringRep16& b);
    // The units from start to end (-1: the length) equal the other string.
    bool regionEquals(std::int64_t start, std::int64_t end, const StringRep16& other) const;
    bool startsWithAscii(const char* prefix) const;
    // Offset from start of the first such unit at or after start that has a unit after it, or -1.
    std::int64_t indexOfSeparator(char16_t unit, std::int64_t start) const;

    // The interned case-folded twin of a name (set by the name table at interning), or null.
    const StringRep16* foldedKey() const { return m_foldedKey; }
    void setFoldedKey(const StringRep16* key) const { m_foldedKey = key; }
    // The integer a name spells as a strict decimal (set at interning), or false.
    bool arrayIndex(std::int32_t& out) const
    {
        out = m_arrayIndex;
        return m_hasArrayIndex;
    }
    void setArrayIndex(std::int32_t index) const
    {
        m_arrayIndex = index;
        m_hasArrayIndex = true;
    }
    // Every unit is below 128 and none is an upper-case ASCII letter: the text is its own key.
    bool isFoldedAscii() const;

    // Decodes 8-bit text by the content version's rule.
    static std::u16string decode(std::string_view bytes, int contentVersion);
    static std::string encodeUnits(std::u16string_view units, bool oldContent);
    static std::string toUtf8(std::u16string_view units);
    static std::u16string fromUtf8(std::string_view bytes);
    // ASCII letters in lower case.
    static std::u16string foldedAscii(std::u16string units);
    // ASCII letters mapped, and from the first unit of 128 or above the Unicode simple mapping.
    static std::u16string lowerCase(std::u16string_view units);
    static std::u16string upperCase(std::u16string_view units);
    // The strict decimal integer a name spells ("-" and digits, fitting 32 bits), or false.
    static bool parseArrayIndex(std::u16string_view units, std::int32_t& out);

private:
    void flatten() const;

    mutable std::u16string m_units;
    mutable const StringRep16* m_left = nullptr;
    mutable const StringRep16* m_right = nullptr;
    mutable const StringRep16* m_foldedKey = nullptr;
    std::uint32_t m_length;
    mutable std::int32_t m_arrayIndex = 0;
    mutable bool m_hasArrayIndex = false;
    bool m_oldContent;
};

}  // namespace legacy
