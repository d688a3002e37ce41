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

int32_t ScriptText::fontStyleOf(vm::VMCore* core, vm::String* style)
{
    if (!style)
        return 0;
    if (equals(core, style, "bold"))
        return 1;
    if (equals(core, style, "italic"))
        return 2;
    return equals(core, style, "boldItalic") ? 3 : 0;
}

} // namespace api
