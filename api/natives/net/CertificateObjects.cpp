#include "api/natives/net/CertificateObjects.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

X509CertificateClass::X509CertificateClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* X509CertificateClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<X509CertificateClass>(classVTable);
}

vm::VMObject* X509CertificateClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<X509CertificateObject>(classObject);
}

X500DistinguishedNameClass::X500DistinguishedNameClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* X500DistinguishedNameClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<X500DistinguishedNameClass>(classVTable);
}

vm::VMObject* X500DistinguishedNameClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<X500DistinguishedNameObject>(classObject);
}

} // namespace api
