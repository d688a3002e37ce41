// The package-level functions are all natives; the script only runs.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixturePackageFunctionsBodies.h"

namespace api::playerApiFixturePackageFunctions {

vm::Atom Bodies::PackageFunctions_scriptInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixturePackageFunctions
