#include "BootCore.h"

#include "vm/builtin/BuiltinLoader.h"
#include "vm/exec/DefaultExecutionManager.h"

namespace vmtest {

vm::ExecutionManager* BootCore::createExecutionManager(int32_t)
{
    return new vm::DefaultExecutionManager(this);
}

void BootCore::loadBuiltinBlock()
{
    vm::loadBuiltinBlock(this);
}

} // namespace vmtest
