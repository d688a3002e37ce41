#include "vm/objects/ErrorObject.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <initializer_list>

namespace vm {

namespace {
bool tracesWanted(VMCore* core)
{
    return core->debugger || core->currentCompatibility()->bit(CompatibilityFlags::kStackTracesWithoutDebugger);
}
} // namespace

ErrorObject::ErrorObject(VTable* vtable, VMObject* delegate) : VMObject(vtable, delegate)
{
    // message and name read as null until a constructor stores them.
    for (const char* name : {"message", "name"}) {
        intptr_t binding = traits()->getBindings()->findByName(core()->internConstantString(name));
        coerceAndSetSlot(TraitsBindings::idOf(binding), kNullObjectAtom);
    }
    if (tracesWanted(core()))
        gc::GC::writeBarrier(collector(), this, &stackTrace_, core()->newStackTrace());
}

ErrorObject::~ErrorObject()
{
    atomClearRange(reinterpret_cast<Atom*>(&slotArea_[1]), 2);
}

VMObject* ErrorObject::createInstance(ClassClosure* classObject)
{
    return vm::allocateInstance<ErrorObject>(classObject);
}

String* ErrorObject::getStackTrace()
{
    VMCore* c = core();
    if (!tracesWanted(c))
        return nullptr;
    String* text = c->concatStrings(c->atomToString(toAtom()), c->oneCharString('\n'));
    return stackTrace_ ? c->concatStrings(text, stackTrace_->format(c)) : text;
}

} // namespace vm
