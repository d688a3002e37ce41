#include "api/natives/system/SkellanDebuggerScript.h"

namespace api {

void SkellanDebuggerScript::enterDebugger(vm::VMObject*) {}

} // namespace api
