#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class MethodInfo;
class PoolObject;
class String;
class Toplevel;
class Traits;
class VMObject;

// The records behind describeTypeJSON, getQualifiedClassName and
// getQualifiedSuperclassName: plain script objects and arrays describing a
// value's type, filtered by the selection flags.
class TypeDescriber {
public:
    enum Flag : int32_t {
        kHideNamespacedBaseMembers = 0x1,
        kIncludeBases = 0x2,
        kIncludeInterfaces = 0x4,
        kIncludeVariables = 0x8,
        kIncludeAccessors = 0x10,
        kIncludeMethods = 0x20,
        kIncludeMetadata = 0x40,
        kIncludeConstructor = 0x80,
        kIncludeTraits = 0x100,
        kUseInstanceTraits = 0x200,
        kHideObjectMembers = 0x400,
    };

    explicit TypeDescriber(Toplevel* toplevel);

    Atom describeType(Atom value, int32_t flags);
    Traits* chooseTraits(Atom value, int32_t flags);
    Atom qualifiedClassName(Atom value);
    Atom qualifiedSuperclassName(Atom value);
    Atom describeTraits(Traits* traits, int32_t flags);
    // {"name", "value": [{"key", "value"}...]} of one metadata entry; null for the builtin block's
    // directives ("Version", "native", "API").
    Atom describeMetadata(PoolObject* pool, uint32_t index);

private:
    struct Member;
    VMObject* newObject();
    ArrayObject* newArray();
    void put(VMObject* object, const char* key, Atom value);
    Atom typeNameAtom(Traits* traits);
    Atom parameterList(MethodInfo* method);
    void describeMember(const Member& member, int32_t flags, ArrayObject*& variables, ArrayObject*& methods,
                        ArrayObject*& accessors);
    // The metadata list at a position of the block, appended to list (made on first use).
    void appendMetadataList(PoolObject* pool, const uint8_t* position, ArrayObject*& list);

    Toplevel* toplevel_;
};

} // namespace vm
