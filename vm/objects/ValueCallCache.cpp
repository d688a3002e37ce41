#include "vm/objects/ValueCallCache.h"

#include "vm/core/AtomObject.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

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

[[gnu::noinline]] Atom callAndLearn(ValueCallCache* cache, VMObject* function, int32_t argc, Atom* argv)
{
    Atom result = function->call(argc, argv);
    learn(cache, function, argc);
    return result;
}

} // namespace

Atom aotCallValueCached(MethodFrame* frame, ValueCallCache* cache, Atom function, int32_t count, Atom* argv)
{
    VMObject* object = objectOrNull(function);
    if (!object)
        return aotCallValue(frame, function, count, argv);
    int32_t argc = count - 1;
    if (object->classWord() == cache->functionWord && cache->body.argc == argc) {
        // The class word is that of FunctionObject or MethodClosure themselves, whose call
        // environment is their own field.
        auto* f = static_cast<FunctionObject*>(object);
        MethodEnv* env = f->FunctionObject::callEnv();
        if (env->method()->cacheKey() == cache->methodKey) {
            // Another closure of the method, not yet called, would pick the same entry.
            if (env->entry == Invoker::firstCallEntry)
                env->entry = cache->body.entry;
            if (env->entry == cache->body.entry) {
                argv[0] = cache->savedReceiver ? static_cast<MethodClosure*>(f)->savedReceiver()
                                               : f->receiverOfType(env, argv[0], cache->body.types[0]);
                return Invoker::callDirect(env, cache->body, argc, argv);
            }
        }
    }
    return callAndLearn(cache, object, argc, argv);
}

} // namespace vm
