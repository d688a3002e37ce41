// A script without definitions.

#include "BuiltinEmptyBodies.h"

namespace vm {

using Bodies = BuiltinEmptyBodies;

Atom Bodies::Empty_scriptInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm
