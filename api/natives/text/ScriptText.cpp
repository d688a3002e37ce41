#include "api/natives/text/ScriptText.h"

#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/VMCore.h"

namespace api {

std::u16string ScriptText::unitsOf(vm::String* text)
{
    vm::Utf16Buffer buffer(text);
    return std::u16string(buffer.units(), size_t(buffer.length()));
}

bool ScriptText::equals(vm::VMCore* core, vm::String* text, const char* constant)
{
    return core->internString(text) == core->internConstantString(constant);
}

} // namespace api
