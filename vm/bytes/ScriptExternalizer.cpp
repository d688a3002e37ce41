#include "vm/bytes/ScriptExternalizer.h"

#include "vm/abc/PoolObject.h"
#include "vm/bytes/ObjectInputClass.h"
#include "vm/bytes/ObjectInputObject.h"
#include "vm/bytes/ObjectOutputClass.h"
#include "vm/bytes/ObjectOutputObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace vm {

Traits* ScriptExternalizer::externalizableTraits()
{
    if (ClassClosure* made = toplevel_->classIfCreated(kExternalizableClassId))
        return made->instanceTraits();
    // A class can implement the interface before the interface's own script ran: its type is in the block.
    BlockEnv* builtin = toplevel_->builtinBlockEnv();
    PoolObject* pool = builtin ? builtin->pool() : nullptr;
    auto id = uint32_t(kExternalizableClassId);
    Traits* classTraits = pool && pool->classCount() > id ? pool->classAt(id) : nullptr;
    return classTraits ? classTraits->instanceTraits() : nullptr;
}

bool ScriptExternalizer::isExternalizable(Traits* instanceTraits)
{
    Traits* interfaceTraits = externalizableTraits();
    return interfaceTraits && instanceTraits && instanceTraits->isSubtypeOf(interfaceTraits);
}

void ScriptExternalizer::callMethod(VMObject* object, const char* name, VMObject* stream)
{
    Atom method = toplevel_->getPublicProperty(object->toAtom(), toplevel_->core()->internConstantString(name));
    Atom argv[2] = {object->toAtom(), stream->toAtom()};
    toplevel_->callValue(method, 1, argv);
}

void ScriptExternalizer::writeExternal(VMObject* object, const std::shared_ptr<ObjectOutput>& output)
{
    ObjectOutputClass* outputClass = ObjectOutputClass::of(toplevel_);
    if (!outputClass)
        toplevel_->throwRangeError(2006);
    callMethod(object, "writeExternal", outputClass->newOutput(output));
}

void ScriptExternalizer::readExternal(VMObject* object, const std::shared_ptr<ObjectInput>& input)
{
    ObjectInputClass* inputClass = ObjectInputClass::of(toplevel_);
    if (!inputClass)
        toplevel_->throwRangeError(2006);
    callMethod(object, "readExternal", inputClass->newInput(input));
}

} // namespace vm
