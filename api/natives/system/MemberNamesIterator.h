#pragma once

#include "vm/abc/AtomHashtable.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {
class Toplevel;
class Traits;
class TraitsBindings;
}

namespace api {

// What getMemberNames answers: a for-each over the names a type declares, as QNames, then those of
// its base types'. A for-in names nothing and ends it.
class MemberNamesIterator final : public vm::VMObject {
public:
    static MemberNamesIterator* create(vm::Toplevel* toplevel, vm::Traits* traits);

    int32_t nextNameIndex(int32_t index) override;
    vm::Atom nextName(int32_t index) override;
    vm::Atom nextValue(int32_t index) override;

private:
    MemberNamesIterator(vm::VTable* vtable, vm::VMObject* delegate, vm::Traits* traits);
    // The bindings of the level the walk is at; they are derived data that the core may rebuild,
    // so they are asked for each time.
    vm::TraitsBindings* level() const;

    // Made on Object's type, whose dynamic table lies right after the base: it is kept here, so that
    // a property script stores on the iterator never lands on the fields below.
    vm::AtomHashtable objectTable_;
    vm::Traits* traits_;
    uint32_t depth_ = 0;
};

} // namespace api
