#pragma once

#include "vm/objects/VMObject.h"

#include <memory>

namespace player {
class SecurityContext;
struct SecurityDomainRecord;
}

namespace vm {
class DomainEnv;
class Toplevel;
}

namespace api {

// A script handle on one code domain: the environment whose definitions it shows, the toplevel
// its lookups run in, and the owner's security context and domain. Until content runs in a new
// domain it has no owner context, and every lookup answers nothing.
class ApplicationDomainObject : public vm::VMObject {
public:
    ApplicationDomainObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
    ~ApplicationDomainObject() override;
    // A bare instance, no constructor run.
    static ApplicationDomainObject* create(vm::VTable* vtable, vm::VMObject* delegate);

    // A new domain below the parent's environment, or below the toplevel's system level.
    void ctor(vm::VMObject* parentDomain);
    // Null for the running code's own domain and for the levels the system keeps.
    vm::VMObject* get_parentDomain();
    // Null without an owner; SecurityError 2047 when the caller may not script the owner.
    vm::Atom getDefinition(vm::String* name);
    bool hasDefinition(vm::String* name);
    // The names the domain itself defines, "uri::name" or the bare name; empty for the system's
    // own level.
    vm::VMObject* getQualifiedDefinitionNames();
    vm::VMObject* get_domainMemory();
    // Null returns the domain to its built-in buffer; Error 1504 below the minimum length.
    void set_domainMemory(vm::VMObject* memory);

    void bind(vm::DomainEnv* env, vm::Toplevel* toplevel, player::SecurityContext* securityContext,
              std::shared_ptr<player::SecurityDomainRecord> securityDomain);
    vm::DomainEnv* domainEnv() const { return env_; }
    player::SecurityContext* securityContext() const { return securityContext_; }
    const std::shared_ptr<player::SecurityDomainRecord>& securityDomainRecord() const { return securityDomain_; }
    // Loaders treat two objects as the same domain when these agree.
    bool sameDomainAs(const ApplicationDomainObject& other) const;
    // The same domain as ApplicationDomain.currentDomain would give the running code.
    bool isCurrentDomain();

private:
    // False (and the lookup answers nothing) without a toplevel or an owner context; SecurityError
    // 2047 naming the operation when the caller may not script the owner.
    bool mayLookUp(const char* operation, bool throwWhenRefused);

    vm::DomainEnv* env_ = nullptr;
    vm::Toplevel* toplevel_ = nullptr;
    player::SecurityContext* securityContext_ = nullptr;
    std::shared_ptr<player::SecurityDomainRecord> securityDomain_;
};

} // namespace api
