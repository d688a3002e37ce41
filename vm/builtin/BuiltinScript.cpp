#include "vm/builtin/BuiltinScript.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/Traits.h"

#include <vector>

namespace vm {

ClassClosure* BuiltinScript::defineClass(AotFrame* frame, MethodEnv* env, VMObject* global, uint32_t classId,
                                         std::initializer_list<ClassClosure*> chain)
{
    std::vector<Atom> values {global->toAtom()};
    std::vector<Traits*> types {global->traits()};
    ClassClosure* base = nullptr;
    for (ClassClosure* c : chain) {
        if (!c)
            aotThrowNullPointer(env);
        values.push_back(c->toAtom());
        types.push_back(c->traits());
        base = c;
    }
    ClassClosure* c = aotNewClass(env, classId, types.data(), base, 0, int32_t(values.size()), values.data());
    // The class slot's own name: the VM renames the traits of some builtin classes.
    Traits* script = global->traits();
    const uint8_t* p = script->traitListPosition();
    uint32_t count = TraitEntry::readU32(p);
    for (uint32_t i = 0; i < count; ++i) {
        TraitEntry entry;
        TraitEntry::read(p, entry);
        if (entry.kind() != TraitEntry::kClass || entry.index != classId)
            continue;
        Multiname name;
        script->pool()->decodeMultinameAt(entry.nameIndex, name);
        aotInitProperty(frame, &name, global->toAtom(), c->toAtom());
        break;
    }
    return c;
}

ClassClosure* BuiltinScript::objectClass(MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    ClassClosure* object = toplevel->objectClass();
    if (!object)
        aotThrowNullPointer(env);
    return object;
}

Atom BuiltinScript::newPrototypeFunction(MethodEnv* env, ClassClosure* owner, uint32_t methodId)
{
    Traits* scopeType = owner->traits();
    Atom scopeValue = owner->toAtom();
    return aotNewFunction(env, methodId, &scopeType, 0, 1, &scopeValue)->toAtom();
}

void BuiltinScript::setPrototypeFunction(MethodEnv* env, ClassClosure* owner, const char* name, uint32_t methodId)
{
    Atom key = env->core()->internConstantString(name)->toAtom();
    owner->prototype()->setAtomProperty(key, newPrototypeFunction(env, owner, methodId));
    owner->prototype()->setAtomPropertyIsEnumerable(key, false);
}

void BuiltinScript::dontEnumPrototype(MethodEnv* env, Atom proto)
{
    if (atomKind(proto) != kObjectTag || atomIsNull(proto))
        return;
    VMObject* object = static_cast<VMObject*>(atomPointer(proto));
    std::vector<Atom> names;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        names.push_back(object->nextName(index));
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    for (Atom name : names)
        toplevel->objectSetPropertyIsEnumerable(proto, core->atomToString(name), false);
}

Namespace* BuiltinScript::qs3Namespace(MethodEnv* env)
{
    VMObject* global = env->toplevel()->mainScriptEnv()->global();
    String* name = env->core()->internConstantString("QS3");
    Atom value = global->getSlotAtom(TraitsBindings::idOf(global->traits()->getBindings()->findByName(name)));
    return static_cast<Namespace*>(atomPointer(value));
}

void BuiltinScript::setPrototypeValue(ClassClosure* owner, const char* name, Atom value)
{
    owner->toplevel()->setPublicProperty(owner->prototype()->toAtom(), owner->core()->internConstantString(name),
                                         value);
}

} // namespace vm
