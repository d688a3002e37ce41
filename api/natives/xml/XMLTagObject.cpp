#include "api/natives/xml/XMLTagObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLTagRecord.h"

#include <vector>

namespace api {

XMLTagObject::~XMLTagObject()
{
    gc::RCObject::clearSlot(&value_);
    vm::atomClearRC(&attrs_);
}

void XMLTagObject::set_value(vm::String* value)
{
    gc::GC::writeBarrierRC(collector(), this, &value_, value);
}

void XMLTagObject::set_attrs(vm::Atom attrs)
{
    vm::atomWriteBarrierRC(collector(), this, &attrs_, attrs);
}

void XMLTagObject::take(const vm::XMLTagRecord& record)
{
    type_ = uint32_t(record.type);
    empty_ = record.empty != 0;
    set_value(record.text);
    const uint32_t count = record.attributes.length() / 2;
    if (count == 0) {
        set_attrs(vm::kNullObjectAtom);
        return;
    }
    // The names arrive interned; the record keeps every string alive while the table is made.
    std::vector<vm::Atom> pairs(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        vm::String* name = record.attributes.get(2 * i);
        uint32_t index;
        pairs[2 * i] = name->getArrayIndex(index) ? vm::VMObject::indexKey(core(), index) : name->toAtom();
        pairs[2 * i + 1] = record.attributes.get(2 * i + 1)->toAtom();
    }
    vm::ClassClosure* objectClass = toplevel()->objectClass();
    vm::VMObject* attributes =
        vm::VMObject::createWithProperties(objectClass->instanceVTable(), objectClass->prototype(), pairs.data(), int32_t(count));
    set_attrs(attributes->toAtom());
}

} // namespace api
