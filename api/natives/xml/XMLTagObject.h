#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {
struct XMLTagRecord;
}

namespace api {

// One token of XMLParser as script reads it: its kind, whether an element tag closed itself, its
// text and its attributes (a plain Object, or null without any). Script may set every field.
class XMLTagObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;
    ~XMLTagObject() override;

    // The fields take the record; attributes enter a new Object in document order, a later
    // duplicate replacing an earlier value.
    void take(const vm::XMLTagRecord& record);

    uint32_t get_type() { return type_; }
    void set_type(uint32_t type) { type_ = type; }
    bool get_empty() { return empty_; }
    void set_empty(bool empty) { empty_ = empty; }
    vm::String* get_value() { return value_; }
    void set_value(vm::String* value);
    vm::Atom get_attrs() { return attrs_; }
    void set_attrs(vm::Atom attrs);

private:
    uint32_t type_ = 0;
    bool empty_ = false;
    vm::String* value_ = nullptr;
    vm::Atom attrs_ = vm::kNullObjectAtom;
};

} // namespace api
