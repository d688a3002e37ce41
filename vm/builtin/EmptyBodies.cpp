// A script without definitions.

#include "BuiltinEmptyBodies.h"

namespace vm::builtinEmpty {

Atom Bodies::Empty_scriptInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm::builtinEmpty
