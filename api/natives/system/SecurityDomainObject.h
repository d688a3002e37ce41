#pragma once

#include "vm/objects/VMObject.h"

#include <memory>

namespace player {
struct SecurityDomainRecord;
}

namespace api {

// A SecurityDomain: the domain record it stands for, which names it back until it is collected.
class SecurityDomainObject : public vm::VMObject {
public:
    SecurityDomainObject(vm::VTable* vtable, vm::VMObject* delegate, std::shared_ptr<player::SecurityDomainRecord> record);
    ~SecurityDomainObject() override;

    void ctor_impl() {}
    // Domains have no identifiers on this device.
    vm::String* get_domainID() { return nullptr; }
    const std::shared_ptr<player::SecurityDomainRecord>& record() const { return record_; }

private:
    std::shared_ptr<player::SecurityDomainRecord> record_;
};

} // namespace api
