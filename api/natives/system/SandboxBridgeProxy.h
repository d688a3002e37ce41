#pragma once

#include "vm/objects/VMObject.h"

#include <vector>

namespace vm {
class AtomList;
}

namespace api {

// What one toplevel sees of an object of another: reads and calls reach the object in its own
// toplevel, and whatever comes back is copied into the reader's. Writes do nothing and deletes
// answer false. A proxy of a function calls it with the receiver it was wrapped with.
class SandboxBridgeProxy : public vm::VMObject {
public:
    // The proxy belongs to the requesting toplevel (its vtable's).
    static SandboxBridgeProxy* create(vm::Toplevel* requester, vm::VMObject* wrapped, vm::Atom receiver);
    ~SandboxBridgeProxy() override;

    vm::VMObject* wrapped() const { return wrapped_; }

    vm::Atom getAtomProperty(vm::Atom name) override;
    vm::Atom getMultinameProperty(const vm::Multiname* name) override;
    vm::Atom callProperty(const vm::Multiname* name, int32_t argc, vm::Atom* argv) override;
    vm::Atom call(int32_t argc, vm::Atom* argv) override;
    bool hasAtomProperty(vm::Atom name) override;
    bool hasMultinameProperty(const vm::Multiname* name) override;
    void setAtomProperty(vm::Atom, vm::Atom) override {}
    void setMultinameProperty(const vm::Multiname*, vm::Atom) override {}
    void setUintProperty(uint32_t, vm::Atom) override {}
    bool deleteAtomProperty(vm::Atom) override { return false; }
    bool deleteMultinameProperty(const vm::Multiname*) override { return false; }
    bool delUintProperty(uint32_t) override { return false; }
    int32_t nextNameIndex(int32_t index) override;
    vm::Atom nextName(int32_t index) override;
    vm::Atom nextValue(int32_t index) override;

private:
    SandboxBridgeProxy(vm::VTable* vtable, vm::VMObject* delegate, vm::VMObject* wrapped, vm::Atom receiver);
    // The receiver and the caller's arguments copied into the wrapped object's toplevel; the list
    // keeps them alive while the call runs.
    std::vector<vm::Atom> copiedArguments(vm::Atom receiver, int32_t argc, const vm::Atom* argv, vm::AtomList& keepAlive);

    vm::VMObject* wrapped_;
    vm::Atom receiver_;
};

} // namespace api
