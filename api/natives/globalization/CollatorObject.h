#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// A locale-aware string comparer. Only its construction is here: the requested locale and the
// initial mode are checked and kept; comparison needs the platform's locale services.
class CollatorObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;
    ~CollatorObject() override;

    // TypeError 2007 for a null locale or mode; ArgumentError 1508 for a mode other than
    // "sorting" and "matching" (case counts).
    void ctor(vm::String* requestedLocaleIDName, vm::String* initialMode);
    vm::String* get_requestedLocaleIDName() { return requestedLocale_; }
    vm::String* get_lastOperationStatus();

private:
    vm::String* requestedLocale_ = nullptr;
};

} // namespace api
