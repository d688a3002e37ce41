#include "vm/exec/Invoker.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledCall.h"
#include "vm/exec/Interpreter.h"
#include "vm/objects/ClassClosure.h"
#include "vm/exec/NativeThunk.h"
#include "vm/objects/VMObject.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <type_traits>

namespace vm {

namespace {

bool isNumberType(const Traits* type)
{
    return type && type->builtinType() == kBuiltinNumber;
}

// Whether a receiver of the declared type is passed as its atom rather than as its pointer.
bool receiverPassesAsAtom(const Traits* type)
{
    if (!type)
        return true;
    switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinUint:
    case kBuiltinNumber:
        return true;
    default:
        return false;
    }
}

MethodSignature* signatureOf(MethodInfo* method)
{
    if (!method->isResolved())
        method->resolveSignature(true);
    return method->getSignature();
}

// Whether argc fits the signature, inline in every call; Invoker::checkArgumentCount raises the
// error of a count that does not.
bool argumentCountFits(const MethodSignature* signature, int32_t argc)
{
    return argc == signature->paramCount ||
           (argc >= signature->paramCount - signature->optionalCount &&
            (argc < signature->paramCount || signature->acceptsExtraArguments));
}

// An integer atom as an int parameter takes it: its low 32 bits.
uint64_t intArgumentWord(Atom value)
{
    return uint64_t(int64_t(int32_t(uint32_t(atomIntegerValue(value)))));
}

// An argument whose atom already has its declared type passes in machine form without the
// conversion; any other goes through Invoker::unboxArgument with the callee's toplevel. Inline in
// every call of a compiled body, per argument.
[[gnu::always_inline]] inline uint64_t argumentWord(MethodEnv* env, Atom value, Traits* type)
{
    if (!type)
        return value;
    switch (type->builtinType()) {
    case kBuiltinInt:
        if (atomIsInteger(value))
            return intArgumentWord(value);
        break;
    case kBuiltinUint:
        if (atomIsInteger(value))
            return uint64_t(uint32_t(atomIntegerValue(value)));
        break;
    case kBuiltinBoolean:
        if (atomKind(value) == kBooleanTag)
            return (value >> 3) != 0 ? 1 : 0;
        break;
    case kBuiltinString:
        if (atomKind(value) == kStringTag)
            return reinterpret_cast<uint64_t>(atomPointer(value));
        break;
    default:
        if (atomKind(value) == kObjectTag && !atomIsNull(value) && type->builtinType() != kBuiltinObject &&
            static_cast<VMObject*>(atomPointer(value))->traits() == type)
            return reinterpret_cast<uint64_t>(atomPointer(value));
        break;
    }
    return Invoker::unboxArgument(env->toplevel(), value, type);
}

// Number atoms are read in place: typed number arguments are the common case of every call.
double argumentDouble(MethodEnv* env, Atom value)
{
    if (atomIsInteger(value))
        return double(atomIntegerValue(value));
    if (atomKind(value) == kDoubleTag && value >= 8)
        return *static_cast<const double*>(atomPointer(value));
    return env->core()->atomToNumber(value);
}

// One argument of a call of env's body in the form its declared type gives it: false when it does
// not fit the call.
bool addArgument(CompiledArguments& arguments, MethodEnv* env, Atom value, Traits* type)
{
    if (isNumberType(type))
        return arguments.addDouble(argumentDouble(env, value));
    return arguments.addWord(argumentWord(env, value, type));
}

// Calls a body whose receiver and argc (at most DirectCall::kMaxArguments) arguments are all words
// as it declares them, without the general call's argument record; Result is uint64_t, or double for
// a body with a Number result.
template <typename Result>
[[gnu::always_inline]] inline Result callWithWords(CompiledCode code, const uint64_t* words, int32_t argc, MethodEnv* env)
{
    using W = uint64_t;
    switch (argc) {
    case 0:
        return reinterpret_cast<Result (*)(W, MethodEnv*)>(code)(words[0], env);
    case 1:
        return reinterpret_cast<Result (*)(W, W, MethodEnv*)>(code)(words[0], words[1], env);
    case 2:
        return reinterpret_cast<Result (*)(W, W, W, MethodEnv*)>(code)(words[0], words[1], words[2], env);
    case 3:
        return reinterpret_cast<Result (*)(W, W, W, W, MethodEnv*)>(code)(words[0], words[1], words[2], words[3], env);
    default:
        return reinterpret_cast<Result (*)(W, W, W, W, W, MethodEnv*)>(code)(words[0], words[1], words[2], words[3],
                                                                          words[4], env);
    }
}

// The words of a call that passes exactly the declared parameters, none of them a Number, when
// there are at most DirectCall::kMaxArguments and the body takes no rest or arguments object; false
// otherwise, having converted nothing.
bool loadWordArguments(MethodEnv* env, MethodSignature* signature, int32_t argc, const Atom* argv, uint64_t* words)
{
    if (argc != signature->paramCount || argc > DirectCall::kMaxArguments ||
        (env->method()->flags() & (MethodInfo::kNeedRest | MethodInfo::kNeedArguments)))
        return false;
    for (int32_t i = 1; i <= argc; ++i) {
        if (isNumberType(signature->paramType(i)))
            return false;
    }
    words[0] = Invoker::unboxReceiver(argv[0], signature->paramType(0));
    for (int32_t i = 1; i <= argc; ++i)
        words[i] = argumentWord(env, argv[i], signature->paramType(i));
    return true;
}

// The machine-form arguments of a call of a compiled body, from the receiver and argument atoms.
MethodSignature* loadCompiledArguments(MethodEnv* env, int32_t argc, Atom* argv, CompiledArguments& arguments)
{
    MethodInfo* method = env->method();
    MethodSignature* signature = signatureOf(method);
    int32_t paramCount = signature->paramCount;
    int32_t required = paramCount - signature->optionalCount;
    if (!argumentCountFits(signature, argc))
        Invoker::checkArgumentCount(env, signature, argc);
    bool fits = arguments.addWord(Invoker::unboxReceiver(argv[0], signature->paramType(0)));
    for (int32_t i = 1; i <= paramCount; ++i) {
        Traits* type = signature->paramType(i);
        Atom value = i <= argc ? argv[i] : signature->defaultValue(i - required - 1);
        fits = addArgument(arguments, env, value, type) && fits;
    }
    if (method->flags() & MethodInfo::kNeedRest) {
        bool extra = argc > paramCount;
        fits = arguments.addWord(extra ? reinterpret_cast<uint64_t>(argv + paramCount + 1) : 0) && fits;
        fits = arguments.addWord(uint64_t(extra ? argc - paramCount : 0)) && fits;
    } else if (method->flags() & MethodInfo::kNeedArguments) {
        // The arguments object holds the extra arguments too, which the declared parameters do not carry:
        // the body gets the whole atom array (receiver first) for aotCreateArguments.
        fits = arguments.addWord(reinterpret_cast<uint64_t>(argv)) && fits;
        fits = arguments.addWord(uint64_t(argc)) && fits;
    }
    fits = arguments.addWord(reinterpret_cast<uint64_t>(env)) && fits;
    if (!fits)
        env->toplevel()->throwVerifyError(1107);
    return signature;
}

Atom invokeCompiled(MethodEnv* env, int32_t argc, Atom* argv, bool numberResult)
{
    CompiledCode code = env->method()->compiledCode();
    MethodSignature* signature = signatureOf(env->method());
    if (uint64_t words[DirectCall::kMaxArguments + 1]; loadWordArguments(env, signature, argc, argv, words)) {
        if (numberResult)
            return env->core()->doubleToAtom(callWithWords<double>(code, words, argc, env));
        return Invoker::boxResult(callWithWords<uint64_t>(code, words, argc, env),
                                  signature->returnType);
    }
    CompiledArguments arguments;
    loadCompiledArguments(env, argc, argv, arguments);
    if (numberResult)
        return env->core()->doubleToAtom(arguments.callDouble(code));
    return Invoker::boxResult(arguments.callWord(code), signature->returnType);
}

// The unboxed argument cells of a native call: on the native stack up to 4000 bytes, else on the
// collector's scratch stack, which is scanned conservatively like the native one.
class ArgumentArea {
public:
    ArgumentArea(VMCore* core, uint64_t cellCount) : core_(core)
    {
        uint64_t bytes = cellCount * sizeof(uint64_t);
        if (bytes > 0xFFFFFFFFu)
            gc::GCHeap::abortObjectTooLarge();
        if (bytes <= sizeof local_) {
            cells = local_;
            return;
        }
        cells = static_cast<uint64_t*>(core->collector()->scratchPush(size_t(bytes), mark_));
        scratch_ = true;
    }
    ~ArgumentArea()
    {
        if (scratch_)
            core_->collector()->scratchPopTo(mark_);
    }
    ArgumentArea(const ArgumentArea&) = delete;
    ArgumentArea& operator=(const ArgumentArea&) = delete;

    uint64_t* cells;

private:
    VMCore* core_;
    gc::GC::ScratchMark mark_ {};
    bool scratch_ = false;
    uint64_t local_[4000 / sizeof(uint64_t)];
};

// Machine-form cells from atoms: the receiver by its type, declared arguments by theirs, the
// rest as atoms; missing optional arguments stay for the thunk to fill. Then the native runs.
Atom callNative(MethodEnv* env, MethodSignature* signature, int32_t argc, const Atom* argv, uint64_t* cells)
{
    int32_t paramCount = signature->paramCount;
    cells[0] = Invoker::unboxReceiver(argv[0], signature->paramType(0));
    int32_t given = argc < paramCount ? argc : paramCount;
    for (int32_t i = 1; i <= given; ++i) {
        Traits* type = signature->paramType(i);
        cells[i] = isNumberType(type) ? NativeThunkSupport::doubleCell(argumentDouble(env, argv[i]))
                                      : argumentWord(env, argv[i], type);
    }
    for (int32_t i = given + 1; i <= paramCount; ++i)
        cells[i] = 0;
    for (int32_t i = paramCount + 1; i <= argc; ++i)
        cells[i] = argv[i];
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    bool debugging = toplevel->core()->debugger != nullptr;
    if (isNumberType(signature->returnType)) {
        NativeNumberThunk thunk = debugging ? Invoker::debugNativeEnterDouble
                                            : reinterpret_cast<NativeNumberThunk>(method->binding().thunk);
        return toplevel->core()->doubleToAtom(thunk(env, argc, cells));
    }
    NativeThunk thunk = debugging ? Invoker::debugNativeEnter : reinterpret_cast<NativeThunk>(method->binding().thunk);
    return Invoker::boxResult(thunk(env, argc, cells), signature->returnType);
}

[[gnu::noinline]] Atom callNativeInArea(MethodEnv* env, MethodSignature* signature, int32_t argc, const Atom* argv,
                                        uint64_t cellCount)
{
    ArgumentArea area(env->core(), cellCount);
    return callNative(env, signature, argc, argv, area.cells);
}

Atom invokeNative(MethodEnv* env, int32_t argc, const Atom* argv)
{
    MethodSignature* signature = signatureOf(env->method());
    int32_t paramCount = signature->paramCount;
    if (!argumentCountFits(signature, argc))
        Invoker::checkArgumentCount(env, signature, argc);
    uint64_t cellCount = uint64_t(paramCount) + 1 + uint64_t(argc > paramCount ? argc - paramCount : 0);
    // Most natives take a few arguments: their cells fit a small frame, without the 4000-byte area.
    constexpr uint64_t kSmallCellCount = 8;
    if (cellCount > kSmallCellCount)
        return callNativeInArea(env, signature, argc, argv, cellCount);
    uint64_t cells[kSmallCellCount];
    return callNative(env, signature, argc, argv, cells);
}

} // namespace

uint64_t NativeThunkSupport::defaultArgument(MethodEnv* env, int32_t index)
{
    MethodSignature* signature = signatureOf(env->method());
    Atom value = signature->defaultValue(index - (signature->paramCount - signature->optionalCount) - 1);
    Traits* type = signature->paramType(index);
    if (isNumberType(type))
        return doubleCell(env->core()->atomToNumber(value));
    return Invoker::unboxArgument(env->toplevel(), value, type);
}

uint64_t Invoker::debugNativeEnter(MethodEnv* env, int32_t argc, const uint64_t* args)
{
    ScriptStackNode record;
    env->debugEnter(&record);
    uint64_t result = reinterpret_cast<NativeThunk>(env->method()->binding().thunk)(env, argc, args);
    env->debugExit(&record);
    return result;
}

double Invoker::debugNativeEnterDouble(MethodEnv* env, int32_t argc, const uint64_t* args)
{
    ScriptStackNode record;
    env->debugEnter(&record);
    double result = reinterpret_cast<NativeNumberThunk>(env->method()->binding().thunk)(env, argc, args);
    env->debugExit(&record);
    return result;
}

Atom Invoker::nativeInvoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeNative(env, argc, argv);
}

Atom Invoker::firstCallEntry(MethodEnv* env, int32_t argc, Atom* argv)
{
    env->entry = entryFor(env);
    return env->entry(env, argc, argv);
}

InvokeEntry Invoker::entryFor(MethodEnv* env)
{
    MethodInfo* method = env->method();
    if (!method->infoPosition() && !method->compiledCode())
        return slotInitializerInvoke;
    if (method->compiledCode()) {
        bool number = method->binding().thunk == BlockNatives::invokerThunk(BlockNatives::kNumberInvoker) ||
                      isNumberType(signatureOf(method)->returnType);
        return number ? aotInvokeNumber : aotInvoke;
    }
    if ((method->flags() & MethodInfo::kNative) && method->binding().thunk)
        return nativeInvoke;
    // A method declared native with no thunk in its table cannot run.
    if (method->flags() & MethodInfo::kNative)
        env->toplevel()->throwVerifyError(1079);
    if (method->flags() & MethodInfo::kVerified)
        return env->core()->options.verifyOnly ? verifyOnlyInvoke : Interpreter::entryFor(method);
    return Interpreter::prepare(env);
}

Atom Invoker::aotInvoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeCompiled(env, argc, argv, false);
}

Atom Invoker::aotInvokeNumber(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeCompiled(env, argc, argv, true);
}

double Invoker::invokeForNumber(MethodEnv* env, int32_t argc, Atom* argv)
{
    if (env->entry != aotInvokeNumber)
        return env->core()->atomToNumber(env->invoke(argc, argv));
    CompiledCode code = env->method()->compiledCode();
    if (uint64_t words[DirectCall::kMaxArguments + 1]; loadWordArguments(env, signatureOf(env->method()), argc, argv, words))
        return callWithWords<double>(code, words, argc, env);
    CompiledArguments arguments;
    loadCompiledArguments(env, argc, argv, arguments);
    return arguments.callDouble(code);
}

CompiledCode Invoker::directBody(MethodEnv* env, Atom receiver, std::initializer_list<BuiltinType> parameters,
                                 bool numberResult, uint64_t& receiverWord)
{
    MethodInfo* method = env->method();
    if (!method->compiledCode() || (method->flags() & (MethodInfo::kNeedRest | MethodInfo::kNeedArguments)))
        return nullptr;
    const InvokeEntry entry = numberResult ? aotInvokeNumber : aotInvoke;
    if ((env->entry != firstCallEntry && env->entry != entry) || entryFor(env) != entry)
        return nullptr;
    MethodSignature* signature = signatureOf(method);
    if (signature->paramCount != int32_t(parameters.size()))
        return nullptr;
    int32_t i = 1;
    for (const BuiltinType type : parameters) {
        const Traits* declared = signature->paramType(i++);
        if (!declared || declared->builtinType() != type)
            return nullptr;
    }
    receiverWord = unboxReceiver(receiver, signature->paramType(0));
    return method->compiledCode();
}

bool Invoker::learnDirectCall(MethodEnv* env, int32_t argc, DirectCall& site)
{
    MethodInfo* method = env->method();
    site.argc = -1;
    if ((env->entry != aotInvoke && env->entry != aotInvokeNumber) || (method->flags() & MethodInfo::kNeedArguments))
        return false;
    MethodSignature* signature = signatureOf(method);
    const int32_t declared = signature->paramCount;
    const bool rest = method->flags() & MethodInfo::kNeedRest;
    if (rest ? argc < declared || declared + 2 > DirectCall::kMaxArguments
             : argc != declared || argc > DirectCall::kMaxArguments)
        return false;
    site.forms = 0;
    for (int32_t i = 0; i <= declared; ++i) {
        Traits* type = signature->paramType(i);
        site.types[i] = type;
        if (i == 0)
            continue;
        DirectCall::Form form = !type                                     ? DirectCall::kAtom
                                : type->builtinType() == kBuiltinInt    ? DirectCall::kInt
                                : type->builtinType() == kBuiltinNumber ? DirectCall::kNumber
                                                                        : DirectCall::kConverted;
        site.forms |= uint32_t(form) << (8 * (i - 1));
    }
    site.resultType = signature->returnType;
    site.entry = env->entry;
    site.restAfter = rest ? declared : -1;
    site.restOnly = rest && declared == 0 && env->entry == aotInvoke && receiverPassesAsAtom(site.types[0]);
    // kAtom and kInt are the forms below 2.
    site.plainWords = !rest && env->entry == aotInvoke && !receiverPassesAsAtom(site.types[0]) &&
                      !(site.forms & 0xfefefefeu);
    site.argc = argc;
    return true;
}

namespace {

// The two words a rest body takes after its declared parameters: where the values past them start
// (null when there are none) and how many there are.
[[gnu::always_inline]] inline void storeRestWords(const DirectCall& site, Atom* argv, uint64_t* words)
{
    const int32_t extra = site.argc - site.restAfter;
    words[0] = extra > 0 ? reinterpret_cast<uint64_t>(argv + site.restAfter + 1) : 0;
    words[1] = uint64_t(extra);
}

// The result of a body called with words alone, boxed as its invoke entry boxes it. The body may
// reach the site again and teach it another one: how to box was read before the call.
[[gnu::always_inline]] inline Atom callWordsAndBox(MethodEnv* env, bool numberResult, Traits* resultType, const uint64_t* words, int32_t argc)
{
    CompiledCode code = env->method()->compiledCode();
    if (numberResult)
        return env->core()->doubleToAtom(callWithWords<double>(code, words, argc, env));
    return Invoker::boxResult(callWithWords<uint64_t>(code, words, argc, env), resultType);
}

// The rest of a direct call from the first argument that needs the general conversion, which may
// run script. Such script may reach the same site and teach it another body: what the site knew
// is copied before it runs.
[[gnu::noinline]] Atom callConverting(MethodEnv* env, const DirectCall& learnt, uint64_t* words, int32_t first,
                                      Atom* argv)
{
    const DirectCall site = learnt;
    const int32_t declared = site.declaredCount();
    int32_t i = first;
    for (; i <= declared && !isNumberType(site.types[i]); ++i)
        words[i] = argumentWord(env, argv[i], site.types[i]);
    const bool numberResult = site.entry == Invoker::aotInvokeNumber;
    if (i > declared) {
        if (site.restAfter >= 0)
            storeRestWords(site, argv, words + declared + 1);
        return callWordsAndBox(env, numberResult, site.resultType, words, site.wordCount());
    }
    CompiledArguments arguments;
    for (int32_t k = 0; k < i; ++k)
        arguments.addWord(words[k]);
    for (; i <= declared; ++i)
        addArgument(arguments, env, argv[i], site.types[i]);
    if (site.restAfter >= 0) {
        uint64_t rest[2];
        storeRestWords(site, argv, rest);
        arguments.addWord(rest[0]);
        arguments.addWord(rest[1]);
    }
    arguments.addWord(reinterpret_cast<uint64_t>(env));
    CompiledCode code = env->method()->compiledCode();
    if (numberResult)
        return env->core()->doubleToAtom(arguments.callDouble(code));
    return Invoker::boxResult(arguments.callWord(code), site.resultType);
}

// The words of a direct call whose receiver and arguments need no call to convert: untyped and int
// arguments, the common ones. Answers the first argument of another type, which hands the rest
// over to the general conversion, or argc + 1 when every word is loaded.
[[gnu::always_inline]] inline int32_t loadDirectWords(const DirectCall& site, Atom* argv, uint64_t* words)
{
    words[0] = Invoker::unboxReceiver(argv[0], site.types[0]);
    const int32_t declared = site.declaredCount();
    uint32_t forms = site.forms;
    for (int32_t i = 1; i <= declared; ++i, forms >>= 8) {
        Atom value = argv[i];
        if (uint8_t(forms) == DirectCall::kAtom)
            words[i] = value;
        else if (uint8_t(forms) == DirectCall::kInt && atomIsInteger(value))
            words[i] = intArgumentWord(value);
        else
            return i;
    }
    if (site.restAfter >= 0)
        storeRestWords(site, argv, words + declared + 1);
    return site.argc + 1;
}

// kNumber is the only form with both bits set.
bool hasNumberForm(uint32_t forms)
{
    return forms & (forms >> 1) & 0x01010101u;
}

// A direct call of a body with Number parameters, as callDirect makes it: the integer-class words
// in one sequence (the environment after the last) and the Numbers in another, passed through a
// function type that has a register for every word and Number a direct call may pass, unused ones
// zero. The body reads the registers its own signature assigns: every parameter is one word or one
// double, and all of them fit in registers. An integer or double atom is read in place; any other
// value hands the whole call over to the general conversion, since the words have left their
// argument positions. Result as for callWithWords.
template <typename Result>
[[gnu::noinline]] Atom callWithNumbers(MethodEnv* env, const DirectCall& site, Atom* argv)
{
    static_assert(DirectCall::kMaxArguments + 2 <= CompiledArguments::kWordRegisters &&
                  DirectCall::kMaxArguments <= CompiledArguments::kDoubleRegisters);
    uint64_t words[DirectCall::kMaxArguments + 2] = {};
    double numbers[DirectCall::kMaxArguments] = {};
    words[0] = Invoker::unboxReceiver(argv[0], site.types[0]);
    int32_t wordCount = 1;
    int32_t numberCount = 0;
    uint32_t forms = site.forms;
    const int32_t declared = site.declaredCount();
    for (int32_t i = 1; i <= declared; ++i, forms >>= 8) {
        Atom value = argv[i];
        if (uint8_t(forms) == DirectCall::kAtom)
            words[wordCount++] = value;
        else if (uint8_t(forms) == DirectCall::kInt && atomIsInteger(value))
            words[wordCount++] = intArgumentWord(value);
        else if (uint8_t(forms) == DirectCall::kNumber && atomIsInteger(value))
            numbers[numberCount++] = double(atomIntegerValue(value));
        else if (uint8_t(forms) == DirectCall::kNumber && atomKind(value) == kDoubleTag && value >= 8)
            numbers[numberCount++] = *static_cast<const double*>(atomPointer(value));
        else
            return callConverting(env, site, words, 1, argv);
    }
    if (site.restAfter >= 0) {
        storeRestWords(site, argv, words + wordCount);
        wordCount += 2;
    }
    words[wordCount] = reinterpret_cast<uint64_t>(env);
    // How to box is read before the call: the body may reach the site again and teach it another one.
    Traits* const resultType = site.resultType;
    using W = uint64_t;
    using Body = Result (*)(W, W, W, W, W, W, double, double, double, double);
    Result result = reinterpret_cast<Body>(env->method()->compiledCode())(
        words[0], words[1], words[2], words[3], words[4], words[5], numbers[0], numbers[1], numbers[2], numbers[3]);
    if constexpr (std::is_same_v<Result, double>)
        return env->core()->doubleToAtom(result);
    else
        return Invoker::boxResult(result, resultType);
}

// callDirect for a body that takes words other than the call's atoms.
[[gnu::noinline]] Atom callDirectConverting(MethodEnv* env, const DirectCall& site, int32_t argc, Atom* argv)
{
    const bool numberResult = site.entry == Invoker::aotInvokeNumber;
    if (hasNumberForm(site.forms))
        return numberResult ? callWithNumbers<double>(env, site, argv)
                            : callWithNumbers<uint64_t>(env, site, argv);
    uint64_t words[DirectCall::kMaxArguments + 1];
    Traits* const resultType = site.resultType;
    const int32_t wordCount = site.wordCount();
    if (int32_t first = loadDirectWords(site, argv, words); first <= argc)
        return callConverting(env, site, words, first, argv);
    return callWordsAndBox(env, numberResult, resultType, words, wordCount);
}

} // namespace

Atom Invoker::callDirect(MethodEnv* env, const DirectCall& site, int32_t argc, Atom* argv)
{
    if (!site.restOnly)
        return callDirectConverting(env, site, argc, argv);
    using RestBody = uint64_t (*)(Atom, Atom*, uint64_t, MethodEnv*);
    Traits* const resultType = site.resultType;
    auto body = reinterpret_cast<RestBody>(env->method()->compiledCode());
    return boxResult(body(argv[0], argc > 0 ? argv + 1 : nullptr, uint64_t(argc), env), resultType);
}

namespace {

// The word of argument N of a body of plain words: the atom itself, or an int's low 32 bits; false
// for an int argument whose atom is not an integer, which needs the general conversion.
template <int32_t N>
[[gnu::always_inline]] inline bool plainWord(uint32_t forms, const Atom* argv, uint64_t& word)
{
    const Atom value = argv[N];
    if (!(forms & (0xffu << 8 * (N - 1)))) {
        word = value;
        return true;
    }
    if (!atomIsInteger(value))
        return false;
    word = intArgumentWord(value);
    return true;
}

// Enters an initializer of plain words with its new instance. False, having run nothing, when an
// argument needs the general conversion.
[[gnu::always_inline]] inline bool enterPlainInitializer(MethodEnv* init, const DirectCall& site, VMObject* instance,
                                                         const Atom* argv)
{
    using W = uint64_t;
    const W self = reinterpret_cast<W>(instance);
    const uint32_t forms = site.forms;
    CompiledCode code = init->method()->compiledCode();
    W a1, a2, a3, a4;
    switch (site.argc) {
    case 0:
        reinterpret_cast<W (*)(W, MethodEnv*)>(code)(self, init);
        return true;
    case 1:
        if (!plainWord<1>(forms, argv, a1))
            return false;
        reinterpret_cast<W (*)(W, W, MethodEnv*)>(code)(self, a1, init);
        return true;
    case 2:
        if (!plainWord<1>(forms, argv, a1) || !plainWord<2>(forms, argv, a2))
            return false;
        reinterpret_cast<W (*)(W, W, W, MethodEnv*)>(code)(self, a1, a2, init);
        return true;
    case 3:
        if (!plainWord<1>(forms, argv, a1) || !plainWord<2>(forms, argv, a2) || !plainWord<3>(forms, argv, a3))
            return false;
        reinterpret_cast<W (*)(W, W, W, W, MethodEnv*)>(code)(self, a1, a2, a3, init);
        return true;
    default:
        if (!plainWord<1>(forms, argv, a1) || !plainWord<2>(forms, argv, a2) || !plainWord<3>(forms, argv, a3) ||
            !plainWord<4>(forms, argv, a4))
            return false;
        reinterpret_cast<W (*)(W, W, W, W, W, MethodEnv*)>(code)(self, a1, a2, a3, a4, init);
        return true;
    }
}

// Enters an initializer with its new instance in argv[0], converting each argument as the body
// declares it. Answers the instance.
[[gnu::noinline]] Atom constructConverting(VMObject* instance, MethodEnv* init, const DirectCall& site, Atom* argv)
{
    const bool numberResult = site.entry == Invoker::aotInvokeNumber;
    uint64_t words[DirectCall::kMaxArguments + 1];
    if (hasNumberForm(site.forms))
        numberResult ? callWithNumbers<double>(init, site, argv) : callWithNumbers<uint64_t>(init, site, argv);
    else if (int32_t first = loadDirectWords(site, argv, words); first <= site.argc)
        callConverting(init, site, words, first, argv);
    else if (numberResult)
        callWithWords<double>(init->method()->compiledCode(), words, site.wordCount(), init);
    else
        callWithWords<uint64_t>(init->method()->compiledCode(), words, site.wordCount(), init);
    return instance->toAtom();
}

} // namespace

// The initializer's result is dropped, so it is not boxed.
Atom Invoker::constructDirect(ClassClosure* c, MethodEnv* init, const DirectCall& site, Atom* argv)
{
    VMObject* object = c->instanceVTable()->createInstance(c);
    argv[0] = object->toAtom();
    if (site.plainWords && enterPlainInitializer(init, site, object, argv))
        return object->toAtom();
    return constructConverting(object, init, site, argv);
}

bool Invoker::invokeWithNumber(MethodEnv* env, Atom receiver, double value)
{
    uint64_t receiverWord = 0;
    if (CompiledCode code = directBody(env, receiver, {kBuiltinNumber}, false, receiverWord)) {
        reinterpret_cast<Atom (*)(uint64_t, double, MethodEnv*)>(code)(receiverWord, value, env);
        return true;
    }
    if ((env->entry != firstCallEntry && env->entry != nativeInvoke) || entryFor(env) != nativeInvoke)
        return false;
    MethodInfo* method = env->method();
    MethodSignature* signature = signatureOf(method);
    if (signature->paramCount != 1 || !isNumberType(signature->paramType(1)) || isNumberType(signature->returnType))
        return false;
    const uint64_t cells[2] = {unboxReceiver(receiver, signature->paramType(0)), NativeThunkSupport::doubleCell(value)};
    NativeThunk thunk = env->core()->debugger ? debugNativeEnter : reinterpret_cast<NativeThunk>(method->binding().thunk);
    thunk(env, 1, cells);
    return true;
}

void Invoker::setPublicNumberProperty(Toplevel* toplevel, Atom object, String* name, double value)
{
    Multiname m;
    toplevel->publicName(name, m);
    VTable* vtable = toplevel->vtableOfAtom(object);
    Toplevel* owner = vtable->toplevel();
    const intptr_t binding = owner->lookupBinding(vtable->traits(), &m);
    const TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    if ((kind == TraitsBindings::kSet || kind == TraitsBindings::kGetSet) &&
        invokeWithNumber(vtable->methodAt(TraitsBindings::idOf(binding) + 1), object, value))
        return;
    owner->setPropertyWithBinding(object, &m, toplevel->core()->doubleToAtom(value), vtable, binding);
}

Invoker::NumberPairBody Invoker::numberPairBody(MethodEnv* env, Atom receiver, uint64_t& receiverWord)
{
    return reinterpret_cast<NumberPairBody>(directBody(env, receiver, {kBuiltinNumber, kBuiltinNumber}, true, receiverWord));
}

Invoker::NumberQuadBody Invoker::numberQuadBody(MethodEnv* env, Atom receiver, uint64_t& receiverWord)
{
    return reinterpret_cast<NumberQuadBody>(
        directBody(env, receiver, {kBuiltinNumber, kBuiltinNumber, kBuiltinNumber, kBuiltinNumber}, true, receiverWord));
}

Atom Invoker::verifyOnlyInvoke(MethodEnv*, int32_t, Atom*)
{
    return kUndefinedAtom;
}

Atom Invoker::slotInitializerInvoke(MethodEnv* env, int32_t, Atom* argv)
{
    storeSlotDefaults(env, argv[0]);
    return kUndefinedAtom;
}

void Invoker::storeSlotDefaults(MethodEnv* env, Atom receiver)
{
    Traits* traits = env->method()->declaringTraits();
    if (!traits || atomKind(receiver) != kObjectTag || atomIsNull(receiver))
        return;
    auto store = [](void* object, uint32_t slot, Atom value) {
        static_cast<VMObject*>(object)->coerceAndSetSlot(slot, value);
    };
    traits->visitSlotDefaults(store, atomPointer(receiver), true);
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
    return receiverPassesAsAtom(type) ? value : reinterpret_cast<uint64_t>(atomPointer(value));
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

Atom Invoker::boxResult(uint64_t value, Traits* type)
{
    if (!type)
        return value;
    switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
        return value;
    case kBuiltinBoolean:
        return uint32_t(value) ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
        return VMCore::intToAtom(int32_t(uint32_t(value)));
    case kBuiltinUint:
        return VMCore::uintToAtom(uint32_t(value));
    case kBuiltinString:
        return value | kStringTag;
    case kBuiltinNamespace:
        return value | kNamespaceTag;
    default:
        return value | kObjectTag;
    }
}

} // namespace vm
