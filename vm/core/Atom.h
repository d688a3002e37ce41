#pragma once

#include <cstdint>

namespace vm {

// Every script value is one 64-bit word whose low three bits are a tag.
using Atom = uintptr_t;

enum AtomTag : uintptr_t {
    kUnusedTag = 0,
    kObjectTag = 1,
    kStringTag = 2,
    kNamespaceTag = 3,
    kUndefinedTag = 4,
    kBooleanTag = 5,
    kIntegerTag = 6,
    kDoubleTag = 7,
};

constexpr uintptr_t kAtomTagMask = 7;
constexpr Atom kNullObjectAtom = kObjectTag;
constexpr Atom kNullStringAtom = kStringTag;
constexpr Atom kUndefinedAtom = kUndefinedTag;
constexpr Atom kFalseAtom = kBooleanTag;
constexpr Atom kTrueAtom = (1 << 3) | kBooleanTag;

inline uintptr_t atomKind(Atom atom)
{
    return atom & kAtomTagMask;
}

inline void* atomPointer(Atom atom)
{
    return reinterpret_cast<void*>(atom & ~kAtomTagMask);
}

// Every atom below 4 is a null of some pointer kind.
inline bool atomIsNull(Atom atom)
{
    return atom < 4;
}

inline bool atomIsNullOrUndefined(Atom atom)
{
    return atom < 5;
}

inline bool atomIsInteger(Atom atom)
{
    return atomKind(atom) == kIntegerTag;
}

// Integer payloads are signed and may use up to 61 bits.
inline int64_t atomIntegerValue(Atom atom)
{
    return int64_t(atom) >> 3;
}

inline Atom integerAtom(int64_t value)
{
    return (Atom(value) << 3) | kIntegerTag;
}

inline bool atomIsCounted(Atom atom)
{
    uintptr_t kind = atomKind(atom);
    return kind >= kObjectTag && kind <= kNamespaceTag && atom >= 8;
}

inline bool atomHoldsPointer(Atom atom)
{
    uintptr_t kind = atomKind(atom);
    return (kind >= kObjectTag && kind <= kNamespaceTag) || kind == kDoubleTag ? atom >= 8 : false;
}

} // namespace vm
