#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of LoaderInfo: its instances carry a LoaderInfoObject. LoaderInfos are made by
// the player and by loaders, never by script code alone.
class LoaderInfoClass : public vm::ClassClosure {
public:
    explicit LoaderInfoClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // For a debugger only (null without one): the LoaderInfo of the movie whose code defined the
    // object's class. ArgumentError 1508 for a value that is no object, SecurityError 2119 for
    // callers outside the local-trusted sandbox.
    vm::VMObject* getLoaderInfoByDefinition(vm::Atom object);
};

} // namespace api
