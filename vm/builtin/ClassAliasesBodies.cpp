// The script of the class-alias functions; their bodies are natives, so its initializer has nothing to do.

#include "BuiltinClassAliasesBodies.h"

namespace vm::builtinClassAliases {

Atom Bodies::ClassAliases_scriptInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm::builtinClassAliases
