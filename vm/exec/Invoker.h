#pragma once

#include "vm/abc/BlockRecords.h"
#include "vm/core/Atom.h"
#include "vm/exec/DirectCall.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"

#include <cstdint>
#include <initializer_list>

namespace vm {

class ClassClosure;
class MethodInfo;
class MethodSignature;
class String;
class Toplevel;
class Traits;

// The invocation entries of method environments: the first-call entry that
// picks a method's entry, the invokers that call compiled bodies from
// atoms, and the trampoline of the synthetic slot initializers.
class Invoker {
public:
    static Atom firstCallEntry(MethodEnv* env, int32_t argc, Atom* argv);
    // The entry a method runs through once it is set up.
    static InvokeEntry entryFor(MethodEnv* env);
    // Converts the atoms to the machine forms the signature declares, fills
    // missing optional arguments with their defaults, calls the compiled body
    // and boxes its result.
    static Atom aotInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom aotInvokeNumber(MethodEnv* env, int32_t argc, Atom* argv);
    // ToNumber of what invoking env answers; a compiled body with a Number result hands its double
    // over without boxing it (comparators called many times per sort).
    static double invokeForNumber(MethodEnv* env, int32_t argc, Atom* argv);
    // env's compiled body when the invoke entry would call it unchanged, its declared parameters
    // after the receiver are exactly of the given builtin types and its result is a Number exactly
    // when numberResult (null otherwise), with the receiver in the form the body takes. The receiver
    // must already be the one the call passes (a function value's receiverFor). Callers that call
    // one body many times call it the way compiled code calls it: no atom round trip, and no boxing
    // of fractional Number arguments.
    static CompiledCode directBody(MethodEnv* env, Atom receiver, std::initializer_list<BuiltinType> parameters,
                                   bool numberResult, uint64_t& receiverWord);
    // Whether a site passing argc arguments may enter env's body itself: a compiled body already
    // entered through aotInvoke or aotInvokeNumber, declaring exactly argc parameters (at most
    // DirectCall::kMaxArguments) and no rest or arguments object. Fills site for callDirect.
    static bool learnDirectCall(MethodEnv* env, int32_t argc, DirectCall& site);
    // What env's invoke entry answers for the argument atoms (argv[0] the receiver, already the one
    // the call passes) when site was learnt from a method environment of the same method: the
    // arguments are converted as aotInvoke converts them, without looking up the signature again.
    static Atom callDirect(MethodEnv* env, const DirectCall& site, int32_t argc, Atom* argv);
    // What constructing c does when init is its instance initializer and site was learnt from it: a
    // new instance, then its initializer entered as callDirect enters it with site.argc arguments.
    // Answers the instance.
    static Atom constructDirect(ClassClosure* c, MethodEnv* init, const DirectCall& site, Atom* argv);
    // Calls env's method with the receiver and one Number argument the way compiled code calls it
    // when it is a compiled body or a native that declares exactly one Number parameter and no Number
    // result: the value is not boxed. False, having called nothing, for any other method.
    static bool invokeWithNumber(MethodEnv* env, Atom receiver, double value);
    // toplevel's setPublicProperty with a Number: a setter that declares a Number parameter gets the
    // value unboxed, as compiled code passes it; any other property gets it boxed.
    static void setPublicNumberProperty(Toplevel* toplevel, Atom object, String* name, double value);
    // The shapes of sort comparators and of the ease functions of tweens.
    using NumberPairBody = double (*)(uint64_t receiver, double a, double b, MethodEnv* env);
    using NumberQuadBody = double (*)(uint64_t receiver, double a, double b, double c, double d, MethodEnv* env);
    static NumberPairBody numberPairBody(MethodEnv* env, Atom receiver, uint64_t& receiverWord);
    static NumberQuadBody numberQuadBody(MethodEnv* env, Atom receiver, uint64_t& receiverWord);
    // The invoke entry of natively bound methods: unboxes into machine-form cells and calls the
    // method's generated thunk.
    static Atom nativeInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    // What natives run through while a debugger is attached: the thunk, inside a call record of
    // their own that the debugger sees and counts.
    static uint64_t debugNativeEnter(MethodEnv* env, int32_t argc, const uint64_t* args);
    static double debugNativeEnterDouble(MethodEnv* env, int32_t argc, const uint64_t* args);
    static Atom slotInitializerInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    // The entry of methods verified ahead of their first call in verify-only mode: runs nothing.
    static Atom verifyOnlyInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    // Gives a new object (the receiver of an initializer) the declared initial values of the
    // initializer's declaring type's slots.
    static void storeSlotDefaults(MethodEnv* env, Atom receiver);

    // ArgumentError 1063 unless argc fits the signature.
    static void checkArgumentCount(MethodEnv* env, MethodSignature* signature, int32_t argc);
    // The machine value of an argument of a declared type (int and uint get
    // their 32 bits even from wider integer atoms).
    static uint64_t unboxArgument(Toplevel* toplevel, Atom value, Traits* type);
    static uint64_t unboxReceiver(Atom value, Traits* type);
    static Atom boxResult(uint64_t value, Traits* type);
};

} // namespace vm
