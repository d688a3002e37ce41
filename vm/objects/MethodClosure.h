#pragma once

#include "vm/objects/FunctionObject.h"

namespace vm {

// The function value of a method read off an object: it always calls the
// method with the receiver it was made for.
class MethodClosure : public FunctionObject {
public:
    MethodClosure(VTable* vtable, MethodEnv* callEnv, Atom receiver);
    ~MethodClosure() override;

    // The closure of env over receiver: the one already made while it lives, else a new one.
    static MethodClosure* create(Toplevel* toplevel, MethodEnv* env, Atom receiver);

    Atom construct(int32_t argc, Atom* argv) override;
    VMObject* asMethodClosure() override { return this; }
    void writeDebugText(TextWriter& writer) override;
    Atom receiverFor(Atom) override { return receiver_; }
    Atom savedReceiver() const { return receiver_; }

private:
    Atom receiver_ = 0;
};

} // namespace vm
