#include "vm/objects/ErrorClass.h"

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ErrorObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

ErrorClass::ErrorClass(VTable* classVTable) : ClassClosure(classVTable, ErrorObject::createInstance)
{
    // The prototype error is made by the class's own instance creation, so
    // its delegate must be Object.prototype first.
    setPrototype(toplevel()->objectPrototype());
    setPrototype(ErrorObject::createInstance(this));
}

ErrorClass::ErrorClass(VTable* classVTable, PlainPrototype) : ClassClosure(classVTable, ErrorObject::createInstance)
{
    createDefaultPrototype();
}

ClassClosure* ErrorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ErrorClass>(classVTable);
}

void ErrorClass::throwError(int32_t errorId, String* a1, String* a2, String* a3)
{
    core()->throwErrorOfClass(this, errorId, a1, a2, a3);
}

String* ErrorClass::getErrorMessage(int32_t index)
{
    return core()->errorMessage(index);
}

String* ErrorClass::fillPlaceholders(VMCore* core, String* text, const Atom* args, int32_t count)
{
    TextWriter writer(core);
    int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text->charAt(i);
        uint32_t next = i + 1 < length ? text->charAt(i + 1) : 0;
        if (c == '%' && next >= '0' && next <= '9') {
            int32_t n = int32_t(next) - '1';
            if (n >= 0 && n <= 5 && n < count)
                writer.writeString(core->atomToString(args[n]));
            ++i;
            continue;
        }
        char16_t unit = char16_t(c);
        writer.writeUTF16(&unit, 1);
    }
    return writer.toString();
}

} // namespace vm
