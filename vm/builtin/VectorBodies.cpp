// Vector and its four specialisations: the compiled methods, the class
// initializers and the prototype functions.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/objects/AotInterface.h"

namespace vm {

using Bodies = BuiltinMainBodies;

Atom Bodies::Vector_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_object_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_object_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_int_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_int_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_uint_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_uint_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_double_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_double_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm
