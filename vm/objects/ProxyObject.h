#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

class ProxyClass;

// The native half of Proxy: every property access, call and enumeration
// step becomes a call of the script method that the receiver's vtable binds
// in the proxy namespace, so a subclass's override runs.
class ProxyObject : public VMObject {
public:
    ProxyObject(VTable* vtable, VMObject* delegate, ProxyClass* proxyClass);
    ~ProxyObject() override;

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getDescendants(const Multiname* name) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;

    // The native of Proxy.isAttribute.
    static bool isAttribute(Atom name);

private:
    Atom forward(int32_t method, int32_t argc, Atom* args);
    Atom forward1(int32_t method, Atom a) { return forward(method, 1, &a); }
    Atom forward2(int32_t method, Atom a, Atom b)
    {
        Atom args[2] = {a, b};
        return forward(method, 2, args);
    }
    // The name value a multiname-keyed operation passes to script.
    Atom nameValue(const Multiname* name);
    Atom indexName(uint32_t index);

    ProxyClass* proxyClass_ = nullptr;
};

} // namespace vm
