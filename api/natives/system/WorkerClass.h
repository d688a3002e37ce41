#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Worker as far as this device goes: whether workers may run at all.
class WorkerClass : public vm::ClassClosure {
public:
    explicit WorkerClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // The platform factory's worker support query.
    bool get_isSupported();
};

} // namespace api
