// Mutex and Condition: the constructors hand over to their natives, which
// make or bind the shared lock and condition.

#include "BuiltinBlock.h"
#include "BuiltinConcurrentBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/concurrent/ConditionObject.h"
#include "vm/concurrent/MutexObject.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinConcurrent {

Atom Bodies::Mutex_construct(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<MutexObject*>(self)->ctor();
    return kUndefinedAtom;
}

Atom Bodies::Mutex_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Condition_construct(VMObject* self, VMObject* mutex, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<ConditionObject*>(self)->ctor(mutex);
    return kUndefinedAtom;
}

Atom Bodies::Condition_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Concurrent_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Mutex, {object});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Condition, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinConcurrent
