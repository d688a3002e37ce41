#include "vm/exec/Invoker.h"

#include "vm/abc/BlockNatives.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledCall.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace vm {

namespace {

bool isNumberType(const Traits* type)
{
    return type && type->builtinType() == kBuiltinNumber;
}

MethodSignature* signatureOf(MethodInfo* method)
{
    if (!method->isResolved())
        method->resolveSignature(true);
    return method->getSignature();
}

Atom invokeCompiled(MethodEnv* env, int32_t argc, Atom* argv, bool numberResult)
{
    MethodInfo* method = env->method();
    MethodSignature* signature = signatureOf(method);
    Toplevel* toplevel = env->toplevel();
    Invoker::checkArgumentCount(env, signature, argc);
    int32_t paramCount = signature->paramCount;
    int32_t required = paramCount - signature->optionalCount;
    CompiledArguments arguments;
    bool fits = arguments.addWord(Invoker::unboxReceiver(argv[0], signature->paramType(0)));
    for (int32_t i = 1; i <= paramCount; ++i) {
        Traits* type = signature->paramType(i);
        Atom value = i <= argc ? argv[i] : signature->defaultValue(i - required - 1);
        if (isNumberType(type))
            fits = arguments.addDouble(env->core()->atomToNumber(value)) && fits;
        else
            fits = arguments.addWord(Invoker::unboxArgument(toplevel, value, type)) && fits;
    }
    if (method->flags() & MethodInfo::kNeedRest) {
        bool extra = argc > paramCount;
        fits = arguments.addWord(extra ? reinterpret_cast<uint64_t>(argv + paramCount + 1) : 0) && fits;
        fits = arguments.addWord(uint64_t(extra ? argc - paramCount : 0)) && fits;
    }
    fits = arguments.addWord(reinterpret_cast<uint64_t>(env)) && fits;
    if (!fits)
        toplevel->throwVerifyError(1107);
    CompiledCode code = method->compiledCode();
    if (numberResult)
        return env->core()->doubleToAtom(arguments.callDouble(code));
    return Invoker::boxResult(toplevel, arguments.callWord(code), signature->returnType);
}

} // namespace

Atom Invoker::firstCallEntry(MethodEnv* env, int32_t argc, Atom* argv)
{
    env->entry = entryFor(env);
    return env->entry(env, argc, argv);
}

InvokeEntry Invoker::entryFor(MethodEnv* env)
{
    MethodInfo* method = env->method();
    if (!method->infoPosition())
        return slotInitializerInvoke;
    if (method->compiledCode()) {
        bool number = method->binding().thunk == BlockNatives::invokerThunk(BlockNatives::kNumberInvoker) ||
                      isNumberType(signatureOf(method)->returnType);
        return number ? aotInvokeNumber : aotInvoke;
    }
    // Every other method would need the verifier and the interpreter, which
    // the shipped blocks never reach: they bind every body to compiled code.
    env->toplevel()->throwVerifyError(1107);
}

Atom Invoker::aotInvoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeCompiled(env, argc, argv, false);
}

Atom Invoker::aotInvokeNumber(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeCompiled(env, argc, argv, true);
}

Atom Invoker::slotInitializerInvoke(MethodEnv*, int32_t, Atom*)
{
    return kUndefinedAtom;
}

void Invoker::checkArgumentCount(MethodEnv* env, MethodSignature* signature, int32_t argc)
{
    int32_t paramCount = signature->paramCount;
    int32_t required = paramCount - signature->optionalCount;
    bool extraAllowed = signature->acceptsExtraArguments ||
                        (env->method()->flags() & (MethodInfo::kNeedRest | MethodInfo::kNeedArguments |
                                                   MethodInfo::kIgnoreRest));
    if (argc >= required && (argc <= paramCount || extraAllowed))
        return;
    VMCore* core = env->core();
    env->toplevel()->throwArgumentError(1063, core->formatMethodName(env->method()), core->intToString(required),
                                        core->intToString(argc));
}

uint64_t Invoker::unboxReceiver(Atom value, Traits* type)
{
    if (!type)
        return value;
    switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinUint:
    case kBuiltinNumber:
        return value;
    default:
        return reinterpret_cast<uint64_t>(atomPointer(value));
    }
}

uint64_t Invoker::unboxArgument(Toplevel* toplevel, Atom value, Traits* type)
{
    if (!type)
        return value;
    VMCore* core = toplevel->core();
    switch (type->builtinType()) {
    case kBuiltinBoolean:
        return core->atomToBoolean(value) ? 1 : 0;
    case kBuiltinInt:
        return uint64_t(int64_t(core->atomToInt32(value)));
    case kBuiltinUint:
        return uint64_t(uint32_t(core->atomToInt32(value)));
    case kBuiltinString:
        return atomIsNullOrUndefined(value) ? 0 : reinterpret_cast<uint64_t>(core->atomToString(value));
    case kBuiltinNamespace:
        if (atomIsNullOrUndefined(value))
            return 0;
        if (atomKind(value) != kNamespaceTag)
            toplevel->throwTypeError(1034, core->formatAtom(value), core->formatTypeName(type));
        return reinterpret_cast<uint64_t>(atomPointer(value));
    case kBuiltinObject:
        return value == kUndefinedAtom ? kNullObjectAtom : value;
    case kBuiltinNull:
    case kBuiltinVoid:
        return 0;
    default:
        if (atomIsNullOrUndefined(value))
            return 0;
        if (atomKind(value) != kObjectTag || !toplevel->atomIsType(value, type))
            toplevel->throwTypeError(1034, core->formatAtom(value), core->formatTypeName(type));
        return reinterpret_cast<uint64_t>(atomPointer(value));
    }
}

Atom Invoker::boxResult(Toplevel* toplevel, uint64_t value, Traits* type)
{
    if (!type)
        return value;
    VMCore* core = toplevel->core();
    switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
        return value;
    case kBuiltinBoolean:
        return uint32_t(value) ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
        return core->intToAtom(int32_t(uint32_t(value)));
    case kBuiltinUint:
        return core->uintToAtom(uint32_t(value));
    case kBuiltinString:
        return value | kStringTag;
    case kBuiltinNamespace:
        return value | kNamespaceTag;
    default:
        return value | kObjectTag;
    }
}

} // namespace vm
