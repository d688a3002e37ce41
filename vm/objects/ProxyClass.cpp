#include "vm/objects/ProxyClass.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/ProxyObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

const char* const kMethodNames[ProxyClass::kMethodCount] = {
    "getProperty", "setProperty", "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextValue", "nextName",
};

VMObject* createProxy(ClassClosure* classObject)
{
    // A script subclass of Proxy has a plain class object; the bindings are always Proxy's own.
    ProxyClass* proxyClass = ProxyClass::of(classObject->toplevel());
    return vm::allocateInstance<ProxyObject>(classObject, proxyClass);
}

} // namespace

ProxyClass* ProxyClass::of(Toplevel* toplevel)
{
    return static_cast<ProxyClass*>(toplevel->getClass(kClassProxy));
}

const char* ProxyClass::methodName(Method method)
{
    return kMethodNames[method];
}

Namespace* ProxyClass::proxyNamespace(VMCore* core)
{
    String* uri = core->internStringLatin1(kProxyNamespaceUri);
    return core->internNamespace(core->newNamespaceFromAtom(uri->toAtom(), 0));
}

ProxyClass::ProxyClass(VTable* classVTable) : ClassClosure(classVTable, createProxy)
{
    createDefaultPrototype();
    VMCore* vm = core();
    Namespace* ns = proxyNamespace(vm);
    for (int32_t i = 0; i < kMethodCount; ++i) {
        Multiname name;
        name.name = vm->internStringLatin1(kMethodNames[i]);
        name.ns = ns;
        name.flags = Multiname::kQualified;
        bindings_[i] = toplevel()->lookupBinding(instanceTraits(), &name);
    }
}

ClassClosure* ProxyClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ProxyClass>(classVTable);
}

} // namespace vm
