#include "api/natives/system/OrvandelUtilScript.h"

#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

namespace api {

void OrvandelUtilScript::OVEndCommand(vm::VMObject* global, vm::Atom*, int32_t)
{
    global->toplevel()->throwError(vm::kClassIllegalOperationError, 2013);
}

void OrvandelUtilScript::OVExecute(vm::VMObject* global, vm::Atom*, int32_t)
{
    global->toplevel()->throwError(vm::kClassIllegalOperationError, 2013);
}

} // namespace api
