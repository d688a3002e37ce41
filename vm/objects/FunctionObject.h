#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class FunctionObject;

using FunctionCallEntry = Atom (*)(FunctionObject* function, int32_t argc, Atom* argv);

// A script function value: a class object (so it can construct with its own
// prototype) that calls its method environment.
class FunctionObject : public ClassClosure {
public:
    FunctionObject(VTable* vtable, MethodEnv* callEnv);
    ~FunctionObject() override;

    static FunctionObject* create(VTable* vtable, MethodEnv* callEnv, VMObject* delegate);

    Atom call(int32_t argc, Atom* argv) override { return callEntry_(this, argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override;
    String* objectTypeText() override;
    CodeContext* functionCodeContext() override;
    MethodEnv* functionCallEnv() override { return callEnv(); }

    virtual Atom receiverFor(Atom receiver);
    // What receiverFor answers for a function of this class that calls env, whose method declares
    // the receiver type `type`.
    Atom receiverOfType(MethodEnv* env, Atom receiver, Traits* type);
    virtual MethodEnv* callEnv() const { return callEnv_; }
    // True for the functions and method closures the runtime makes, whose call is exactly
    // receiverFor and then the environment's invoke, so callers that call one function many times
    // may reach the environment themselves. Subclasses that override call answer false.
    bool callsItsEnvironment() const { return callEntry_ == runtimeCallEntry; }

protected:
    static Atom callEntry(FunctionObject* function, int32_t argc, Atom* argv);
    // For the runtime's own function kinds, once made (see callsItsEnvironment).
    void markRuntimeMade() { callEntry_ = runtimeCallEntry; }

private:
    static Atom runtimeCallEntry(FunctionObject* function, int32_t argc, Atom* argv);

    FunctionCallEntry callEntry_;
    MethodEnv* callEnv_;
};

static_assert(sizeof(FunctionObject) == 64, "function objects are 64 bytes");

} // namespace vm
