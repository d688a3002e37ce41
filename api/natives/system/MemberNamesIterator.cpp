#include "api/natives/system/MemberNamesIterator.h"

#include "vm/abc/NameTable.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"

namespace api {

MemberNamesIterator::MemberNamesIterator(vm::VTable* vtable, vm::VMObject* delegate, vm::Traits* traits)
    : vm::VMObject(vtable, delegate), traits_(traits)
{
}

MemberNamesIterator* MemberNamesIterator::create(vm::Toplevel* toplevel, vm::Traits* traits)
{
    vm::ClassClosure* object = toplevel->objectClass();
    vm::VTable* vtable = object->instanceVTable();
    void* memory = VMObject::allocate(toplevel->core()->collector(), sizeof(MemberNamesIterator), vtable->traits());
    return ::new (memory) MemberNamesIterator(vtable, object->prototype(), traits);
}

vm::TraitsBindings* MemberNamesIterator::level() const
{
    vm::TraitsBindings* bindings = traits_ ? traits_->getBindings() : nullptr;
    for (uint32_t i = 0; bindings && i < depth_; ++i)
        bindings = bindings->base();
    return bindings;
}

int32_t MemberNamesIterator::nextNameIndex(int32_t index)
{
    for (vm::TraitsBindings* bindings = level(); bindings; bindings = bindings->base(), ++depth_, index = 0) {
        if (const int32_t next = bindings->table() ? bindings->table()->nextIndex(index) : 0)
            return next;
    }
    traits_ = nullptr;
    return 0;
}

vm::Atom MemberNamesIterator::nextName(int32_t)
{
    traits_ = nullptr;
    return vm::kUndefinedAtom;
}

vm::Atom MemberNamesIterator::nextValue(int32_t index)
{
    vm::TraitsBindings* bindings = level();
    if (!bindings || !bindings->table() || index <= 0)
        return vm::kUndefinedAtom;
    vm::Toplevel* toplevel = this->toplevel();
    auto* qnames = static_cast<vm::QNameClass*>(toplevel->getClass(vm::kClassQName));
    return qnames->newQName(bindings->table()->nameAt(index), bindings->table()->namespaceAt(index), false)->toAtom();
}

} // namespace api
