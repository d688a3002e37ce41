#pragma once

#include "vm/objects/ErrorClass.h"

namespace vm {

// The class object of each of the eleven error classes of the public package
// (DefinitionError to ArgumentError): a plain prototype, and otherwise as
// Error's.
class ErrorSubclassClass : public ErrorClass {
public:
    explicit ErrorSubclassClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

// The native class types the builtin block names for them.
using DefinitionErrorClass = ErrorSubclassClass;
using EvalErrorClass = ErrorSubclassClass;
using RangeErrorClass = ErrorSubclassClass;
using ReferenceErrorClass = ErrorSubclassClass;
using SecurityErrorClass = ErrorSubclassClass;
using SyntaxErrorClass = ErrorSubclassClass;
using TypeErrorClass = ErrorSubclassClass;
using URIErrorClass = ErrorSubclassClass;
using VerifyErrorClass = ErrorSubclassClass;
using UninitializedErrorClass = ErrorSubclassClass;
using ArgumentErrorClass = ErrorSubclassClass;

} // namespace vm
