#include "vm/abc/VerifyError.h"

#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"

namespace vm {

void throwVerifyError(VMCore* core, int32_t errorId, String* a1, String* a2)
{
    core->throwErrorOfType(BuiltinErrorClass::VerifyError, errorId, a1, a2);
}

} // namespace vm
