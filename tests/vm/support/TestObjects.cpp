#include "TestObjects.h"

#include "vm/core/VMCore.h"

#include "gc/GC.h"

#include <initializer_list>

namespace vmtest {

vm::Atom TestErrorClass::construct(int32_t argc, vm::Atom* argv)
{
    ++constructed;
    auto* error = new (collector()) TestErrorObject();
    if (argc >= 1)
        gc::GC::writeBarrierRC(collector(), error, &error->message, vm::atomPointer(argv[1]));
    if (argc >= 2)
        error->errorId = int32_t(vm::atomIntegerValue(argv[2]));
    return error->toAtom();
}

void installErrorClasses(vm::VMCore* core)
{
    using vm::BuiltinErrorClass;
    for (BuiltinErrorClass which : {BuiltinErrorClass::Error, BuiltinErrorClass::RangeError,
                                    BuiltinErrorClass::ReferenceError, BuiltinErrorClass::TypeError,
                                    BuiltinErrorClass::VerifyError, BuiltinErrorClass::ArgumentError}) {
        // Counted: the core's root alone does not keep counted objects from zero-count reaps.
        auto* errorClass = new (core->collector()) TestErrorClass();
        errorClass->incrementRef();
        core->setErrorClass(which, errorClass);
    }
}

} // namespace vmtest
