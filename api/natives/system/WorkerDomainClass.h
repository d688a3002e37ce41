#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

namespace vm {
class Toplevel;
class TypedVectorObject;
}

namespace api {

// The class object of WorkerDomain: whether workers may run, and the one domain of the core.
class WorkerDomainClass : public vm::ClassClosure {
public:
    explicit WorkerDomainClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported();
    // Fills WorkerDomain.current with the core's single domain, once the class exists.
    static void publishCurrent(vm::Toplevel* toplevel);
};

// The maker of workers from movie bytes, and the list of the running ones.
class WorkerDomainObject : public vm::VMObject {
public:
    WorkerDomainObject(vm::VTable* vtable, vm::VMObject* delegate);

    // --- natives ---
    // Null while workers are not supported; TypeError 2007 ("swf") for no bytes.
    vm::VMObject* createWorker(vm::VMObject* swf, bool giveAppPrivileges);
    vm::TypedVectorObject* listWorkers();
};

} // namespace api
