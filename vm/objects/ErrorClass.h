#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Error. Its prototype is itself an error, so that
// Error.prototype.toString() answers. The class objects of the public
// subclasses are ErrorClasses too, so natives may throw through any of them.
class ErrorClass : public ClassClosure {
public:
    explicit ErrorClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    // Error(...) without new constructs, as new Error(...) does.
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // Builds the message of the id, constructs an instance and throws it.
    [[noreturn]] void throwError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // The static native Error.getErrorMessage: the core's text for the id.
    String* getErrorMessage(int32_t index);

    // The message of Error.throwError: each "%" and a digit of the text replaced, "%1" to
    // "%6" by the string form of that argument when there is one, the others by nothing.
    static String* fillPlaceholders(VMCore* core, String* text, const Atom* args, int32_t count);

protected:
    // For the subclasses' class objects, whose prototypes are plain objects.
    struct PlainPrototype {};
    ErrorClass(VTable* classVTable, PlainPrototype);
};

} // namespace vm
