#pragma once

#include "vm/core/Atom.h"

namespace vm {

class VMObject;

// The object an atom holds; null for a null object and for every other kind of atom.
inline VMObject* objectOrNull(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    return static_cast<VMObject*>(atomPointer(atom));
}

} // namespace vm
