#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace api {

namespace locale {
class LocaleRecord;
}

// A parsed locale name and its parts.
class LocaleIDObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;
    ~LocaleIDObject() override;

    // TypeError 2007 for a null name; a name that does not parse only leaves a status.
    void ctor(vm::String* name);
    vm::String* getLanguage();
    vm::String* getRegion();
    vm::String* getScript();
    vm::String* getVariant();
    vm::String* get_name();
    // A plain object mapping each keyword after "@" to its value.
    vm::Atom getKeysAndValues();
    vm::String* get_lastOperationStatus();
    bool isRightToLeft();

private:
    vm::String* part(int32_t field);
    vm::String* text(const std::string& utf8);

    std::unique_ptr<locale::LocaleRecord> tag_;
    int32_t status_ = 0;
};

} // namespace api
