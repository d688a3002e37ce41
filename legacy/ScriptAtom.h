#pragma once

#include <cstdint>
#include <cstring>

namespace gc {
class GC;
}

namespace legacy {

// One first-generation script value in a 64-bit word. The low three bits are the tag; pointer
// payloads are 8-byte aligned, so clearing the tag recovers them.
class ScriptAtom {
public:
    enum Tag : int {
        kIntegerTag = 0,
        kDoubleTag = 1,
        kSpecialTag = 2,
        kDisplayObjectTag = 3,
        kStringTag = 4,
        kNameTag = 5,
        kObjectTag = 6,
        kNamedValueTag = 7,
    };
    // What readers classify a value by: the tag, except that special words give their low
    // five bits. Named values are classified by the value they hold.
    enum Kind : int {
        kInteger = 0,
        kNumber = 1,
        kUndefined = 2,
        kDisplayObject = 3,
        kString = 4,
        kName = 5,
        kObject = 6,
        kNull = 10,
        kBoolean = 18,
    };

    static constexpr std::uint64_t kUndefinedWord = 2;
    static constexpr std::uint64_t kNullWord = 10;
    static constexpr std::uint64_t kFalseWord = 18;
    static constexpr std::uint64_t kTrueWord = 50;
    static constexpr std::int32_t kMinInteger = -268435456;
    static constexpr std::int32_t kMaxInteger = 268435455;
    // Word indices of the name and the held value inside a named-value record.
    static constexpr int kNamedNameWord = 2;
    static constexpr int kNamedValueWord = 3;

    constexpr ScriptAtom() = default;
    constexpr explicit ScriptAtom(std::uint64_t word) : m_word(word) {}

    static constexpr ScriptAtom undefined() { return ScriptAtom(kUndefinedWord); }
    static constexpr ScriptAtom null() { return ScriptAtom(kNullWord); }
    static constexpr ScriptAtom makeBool(bool value) { return ScriptAtom(value ? kTrueWord : kFalseWord); }
    static constexpr bool fitsInteger(std::int64_t value) { return value >= kMinInteger && value <= kMaxInteger; }
    // The integer form; the value must fit in 29 signed bits.
    static constexpr ScriptAtom makeIntegerWord(std::int32_t value)
    {
        return ScriptAtom(static_cast<std::uint64_t>(static_cast<std::int64_t>(value) * 8));
    }
    static ScriptAtom fromPointer(const void* pointer, Tag tag);

    constexpr std::uint64_t word() const { return m_word; }
    constexpr int tag() const { return static_cast<int>(m_word & 7); }
    // The held value of a named value; any other word itself.
    ScriptAtom resolved() const
    {
        if (tag() != kNamedValueTag || m_word <= 7)
            return *this;
        return ScriptAtom(reinterpret_cast<const std::uint64_t*>(static_cast<std::uintptr_t>(m_word & ~std::uint64_t{7}))[kNamedValueWord]);
    }
    int kind() const
    {
        const ScriptAtom value = resolved();
        return value.tag() == kSpecialTag ? static_cast<int>(value.m_word & 31) : value.tag();
    }
    // The payload pointer after resolving a named value.
    void* pointerValue() const;
    // The integer of an integer word (also of a tag-1 word of 7 or less, which holds no box).
    constexpr std::int32_t integerValue() const { return static_cast<std::int32_t>(static_cast<std::int64_t>(m_word) >> 3); }
    // The boxed double of a tag-1 word.
    double boxedDouble() const
    {
        const ScriptAtom value = resolved();
        if (value.m_word <= 7)
            return value.integerValue();
        double number;
        std::memcpy(&number, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value.m_word & ~std::uint64_t{7})), sizeof number);
        return number;
    }
    // The number an integer or number word holds, named values resolved; false for other kinds,
    // which need the player's conversion rules.
    bool numberValue(double* out) const
    {
        const ScriptAtom value = resolved();
        if (value.tag() == kIntegerTag)
            *out = value.integerValue();
        else if (value.tag() == kDoubleTag)
            *out = value.boxedDouble();
        else
            return false;
        return true;
    }
    constexpr bool booleanValue() const { return m_word > 31; }
    // A name (after resolving a named value) of at least one unit.
    bool isNonEmptyName() const;
    // The variable name a named value is bound to; undefined for any other word.
    ScriptAtom bindingName() const;

    bool operator==(const ScriptAtom& other) const = default;

private:
    std::uint64_t m_word = kUndefinedWord;
};

// Stores a value into a holder inside a collected container: an object or named value stored gains
// a count and the one it replaces loses one, and while the collector marks, the container is
// scanned again. Storing the word already held changes nothing.
void storeAtomWithBarrier(gc::GC* collector, const void* container, ScriptAtom* holder, ScriptAtom value);
// The same for a holder outside the collector's memory, which needs no barrier: the collector
// scans its roots again before marking ends.
void storeAtomOutsideHeap(ScriptAtom* holder, ScriptAtom value);
// Lets go of the count a holder's object or named value has from it (destructors of containers).
void dropAtomReference(ScriptAtom value);
// Marks what a value points to in that collector; pointers outside its pages are passed over.
void traceAtom(gc::GC* collector, ScriptAtom value);
void tracePossiblePointer(gc::GC* collector, const void* pointer);

}  // namespace legacy
