// Proxy: every hook raises IllegalOperationError until a subclass overrides it.

#include "BuiltinBlock.h"
#include "BuiltinProxyBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace vm::builtinProxy {

namespace {

constexpr int32_t kIllegalOperationErrorClassId = 31;

[[noreturn]] void notImplemented(MethodEnv* env, int32_t errorId)
{
    AotFrame frame(env);
    env->toplevel()->throwError(kIllegalOperationErrorClassId, errorId);
}

} // namespace

Atom Bodies::Proxy_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Proxy_skellan_proxy_getProperty(VMObject*, Atom, MethodEnv* env)
{
    notImplemented(env, 2088);
}

Atom Bodies::Proxy_skellan_proxy_setProperty(VMObject*, Atom, Atom, MethodEnv* env)
{
    notImplemented(env, 2089);
}

Atom Bodies::Proxy_skellan_proxy_callProperty(VMObject*, Atom, Atom*, int32_t, MethodEnv* env)
{
    notImplemented(env, 2090);
}

int32_t Bodies::Proxy_skellan_proxy_hasProperty(VMObject*, Atom, MethodEnv* env)
{
    notImplemented(env, 2091);
}

int32_t Bodies::Proxy_skellan_proxy_deleteProperty(VMObject*, Atom, MethodEnv* env)
{
    notImplemented(env, 2092);
}

Atom Bodies::Proxy_skellan_proxy_getDescendants(VMObject*, Atom, MethodEnv* env)
{
    notImplemented(env, 2093);
}

int32_t Bodies::Proxy_skellan_proxy_nextNameIndex(VMObject*, int32_t, MethodEnv* env)
{
    notImplemented(env, 2105);
}

String* Bodies::Proxy_skellan_proxy_nextName(VMObject*, int32_t, MethodEnv* env)
{
    notImplemented(env, 2106);
}

Atom Bodies::Proxy_skellan_proxy_nextValue(VMObject*, int32_t, MethodEnv* env)
{
    notImplemented(env, 2107);
}

Atom Bodies::Proxy_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Proxy_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Proxy, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinProxy
