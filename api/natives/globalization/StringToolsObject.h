#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace api {

namespace locale {
class CaseConverter;
}

// Locale-aware case mapping.
class StringToolsObject : public vm::VMObject {
public:
    // Out of line: the converter member's type is complete only there.
    StringToolsObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StringToolsObject() override;

    void ctor(vm::String* requestedLocaleIDName);
    vm::String* toUpperCase(vm::String* s);
    vm::String* toLowerCase(vm::String* s);
    vm::String* get_lastOperationStatus();
    vm::String* get_requestedLocaleIDName();
    vm::String* get_actualLocaleIDName();

private:
    std::unique_ptr<locale::CaseConverter> converter_;
    int32_t status_ = 0;
};

} // namespace api
