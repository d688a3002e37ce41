#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The class object of X509Certificate.
class X509CertificateClass : public vm::ClassClosure {
public:
    explicit X509CertificateClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A certificate as script sees it. This platform offers no secure socket, so no certificate
// ever reaches script with data: every field reads as absent (version 0, the rest null), and
// issuer and subject are null rather than empty names.
class X509CertificateObject : public vm::VMObject {
public:
    X509CertificateObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    uint32_t get_version() { return 0; }
    vm::String* get_serialNumber() { return nullptr; }
    vm::String* get_signatureAlgorithmOID() { return nullptr; }
    vm::VMObject* get_signatureAlgorithmParams() { return nullptr; }
    vm::VMObject* get_issuer() { return nullptr; }
    vm::VMObject* get_validNotBefore() { return nullptr; }
    vm::VMObject* get_validNotAfter() { return nullptr; }
    vm::VMObject* get_subject() { return nullptr; }
    vm::String* get_subjectPublicKeyAlgorithmOID() { return nullptr; }
    vm::String* get_subjectPublicKey() { return nullptr; }
    vm::String* get_issuerUniqueID() { return nullptr; }
    vm::String* get_subjectUniqueID() { return nullptr; }
    vm::VMObject* get_encoded() { return nullptr; }
};

// The class object of X500DistinguishedName.
class X500DistinguishedNameClass : public vm::ClassClosure {
public:
    explicit X500DistinguishedNameClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A distinguished name without data, for the same reason: every part, and the text, is null.
class X500DistinguishedNameObject : public vm::VMObject {
public:
    X500DistinguishedNameObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    vm::String* get_commonName() { return nullptr; }
    vm::String* get_organizationName() { return nullptr; }
    vm::String* get_organizationalUnitName() { return nullptr; }
    vm::String* get_localityName() { return nullptr; }
    vm::String* get_stateOrProvinceName() { return nullptr; }
    vm::String* get_countryName() { return nullptr; }
    vm::String* toString() { return nullptr; }
};

} // namespace api
