#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace api {

namespace locale {
class Collator;
}

// A locale-aware string comparer for sorting or matching.
class CollatorObject : public vm::VMObject {
public:
    // Out of line: the formatter member's type is complete only there.
    CollatorObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~CollatorObject() override;

    // TypeError 2007 for a null locale or mode; ArgumentError 1508 for a mode other than
    // "sorting" and "matching" (case counts).
    void ctor(vm::String* requestedLocaleIDName, vm::String* initialMode);

    bool get_ignoreCase() { return option(1); }
    void set_ignoreCase(bool value) { setOption(1, value); }
    bool get_ignoreSymbols() { return option(2); }
    void set_ignoreSymbols(bool value) { setOption(2, value); }
    bool get_ignoreKanaType() { return option(4); }
    void set_ignoreKanaType(bool value) { setOption(4, value); }
    bool get_ignoreDiacritics() { return option(8); }
    void set_ignoreDiacritics(bool value) { setOption(8, value); }
    bool get_ignoreCharacterWidth() { return option(16); }
    void set_ignoreCharacterWidth(bool value) { setOption(16, value); }
    bool get_numericComparison() { return option(32); }
    void set_numericComparison(bool value) { setOption(32, value); }

    int32_t compare(vm::String* string1, vm::String* string2);
    bool equals(vm::String* string1, vm::String* string2) { return compare(string1, string2) == 0; }

    vm::String* get_lastOperationStatus();
    vm::String* get_requestedLocaleIDName();
    vm::String* get_actualLocaleIDName();

private:
    bool option(int32_t bit);
    void setOption(int32_t bit, bool on);

    std::unique_ptr<locale::Collator> collator_;
    int32_t status_ = 0;
};

} // namespace api
