#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NativeApplication: it keeps the one application object of its script
// world once script asked for it.
class NativeApplicationClass : public vm::ClassClosure {
public:
    explicit NativeApplicationClass(vm::VTable* classVTable);
    ~NativeApplicationClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The device offers neither default applications nor start at login.
    bool get_supportsDefaultApplication() { return false; }
    bool get_supportsStartAtLogin() { return false; }

    vm::VMObject* instance() const { return instance_; }
    void setInstance(vm::VMObject* instance);

private:
    vm::VMObject* instance_ = nullptr;
};

} // namespace api
