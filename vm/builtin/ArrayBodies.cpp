// Array: the compiled methods of the class, its class initializer and the
// prototype functions.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/objects/AotInterface.h"

namespace vm {

using Bodies = BuiltinMainBodies;

Atom Bodies::Array_construct(VMObject*, Atom*, int32_t, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Array_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm
