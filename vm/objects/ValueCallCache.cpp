#include "vm/objects/ValueCallCache.h"

#include "vm/core/AtomObject.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace vm {

namespace {

// After a call of function through its own call entry: teaches the site how to enter the body of
// a function the runtime made, whose call is exactly its receiver then its environment's invoke.
void learn(ValueCallCache* cache, VMObject* function, int32_t argc)
{
    cache->body.argc = -1;
    if (!function->functionCallEnv())
        return;
    auto* f = static_cast<FunctionObject*>(function);
    MethodEnv* env = f->callEnv();
    if (!f->callsItsEnvironment() || !Invoker::learnDirectCall(env, argc, cache->body))
        return;
    cache->methodKey = env->method()->cacheKey();
    cache->functionWord = f->classWord();
    cache->savedReceiver = f->asMethodClosure() != nullptr;
}

// Whether FunctionObject::receiverOfType answers the receiver itself without looking further: an
// object, for an untyped receiver or one of type Object.
bool isObjectReceiverOf(Atom receiver, const Traits* type)
{
    return atomKind(receiver) == kObjectTag && !atomIsNull(receiver) &&
           (!type || type->builtinType() == kBuiltinObject);
}

[[gnu::noinline]] Atom callAndLearn(ValueCallCache* cache, VMObject* function, int32_t argc, Atom* argv)
{
    Atom result = function->call(argc, argv);
    learn(cache, function, argc);
    return result;
}

} // namespace

Atom callFunctionCached(ValueCallCache* cache, VMObject* function, int32_t argc, Atom* argv)
{
    if (function->classWord() == cache->functionWord && cache->body.argc == argc) {
        // The class word is that of FunctionObject or MethodClosure themselves, whose call
        // environment is their own field.
        auto* f = static_cast<FunctionObject*>(function);
        MethodEnv* env = f->FunctionObject::callEnv();
        if (env->method()->cacheKey() == cache->methodKey) {
            // Another closure of the method, not yet called, would pick the same entry.
            if (env->entry == Invoker::firstCallEntry)
                env->entry = cache->body.entry;
            if (env->entry == cache->body.entry) {
                if (cache->savedReceiver)
                    argv[0] = static_cast<MethodClosure*>(f)->savedReceiver();
                else if (!isObjectReceiverOf(argv[0], cache->body.types[0]))
                    argv[0] = f->receiverOfType(env, argv[0], cache->body.types[0]);
                return Invoker::callDirect(env, cache->body, argc, argv);
            }
        }
    }
    return callAndLearn(cache, function, argc, argv);
}

Atom aotCallValueCached(MethodFrame* frame, ValueCallCache* cache, Atom function, int32_t count, Atom* argv)
{
    VMObject* object = objectOrNull(function);
    if (!object)
        return aotCallValue(frame, function, count, argv);
    return callFunctionCached(cache, object, count - 1, argv);
}

} // namespace vm
