#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace api {

namespace locale {
class DateTimeFormat;
}

// Formats dates and times by a locale's styles or a custom pattern, and lists month and weekday
// names.
class DateTimeFormatterObject : public vm::VMObject {
public:
    // Out of line: the formatter member's type is complete only there.
    DateTimeFormatterObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~DateTimeFormatterObject() override;

    // ArgumentError 2008 "DateTimeFormatterStyle" for a style that is not a DateTimeStyle value;
    // "custom" is one, but only a pattern can make it, so the formatter cannot be made.
    void ctor(vm::String* requestedLocaleIDName, vm::String* dateStyle, vm::String* timeStyle);
    void setDateTimeStyles(vm::String* dateStyle, vm::String* timeStyle);
    vm::String* getDateStyle();
    vm::String* getTimeStyle();
    int32_t getFirstWeekday();
    vm::String* getDateTimePattern();
    void setDateTimePattern(vm::String* pattern);
    vm::String* formatImplementation(vm::VMObject* dateTime, bool utc);
    vm::VMObject* getMonthNames(vm::String* nameStyle, vm::String* context);
    vm::VMObject* getWeekdayNames(vm::String* nameStyle, vm::String* context);
    vm::String* get_lastOperationStatus();
    vm::String* get_requestedLocaleIDName();
    vm::String* get_actualLocaleIDName();

private:
    int32_t styleCode(vm::String* style, const char* argumentName);
    vm::String* styleName(int32_t which, const char* methodName);
    vm::VMObject* names(int32_t kind);

    std::unique_ptr<locale::DateTimeFormat> format_;
    int32_t status_ = 0;
};

} // namespace api
