// The one compiled body of the assembled test block: its script initializer has nothing to do.

#include "TestasmAsmBodies.h"

namespace vm {

Atom TestasmAsmBodies::Asm_scriptInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

} // namespace vm
