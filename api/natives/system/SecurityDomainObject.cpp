#include "api/natives/system/SecurityDomainObject.h"

#include "player/core/script/SecurityDomainRecord.h"

#include "gc/RCObject.h"

namespace api {

SecurityDomainObject::SecurityDomainObject(vm::VTable* vtable, vm::VMObject* delegate,
                                           std::shared_ptr<player::SecurityDomainRecord> record)
    : vm::VMObject(vtable, delegate), record_(std::move(record))
{
}

SecurityDomainObject::~SecurityDomainObject()
{
    if (record_ && record_->scriptObject == this)
        gc::RCObject::clearSlot(&record_->scriptObject);
    record_.reset();
}

} // namespace api
