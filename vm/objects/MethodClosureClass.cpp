#include "vm/objects/MethodClosureClass.h"

namespace vm {

ClassClosure* MethodClosureClass::create(VTable* classVTable, ClassClosure* base)
{
    return createGeneric(classVTable, base);
}

} // namespace vm
