#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "vm/objects/VMObject.h"

#include <string>

namespace api {

// A script TabStop: alignment code 0 "start", 1 "center", 2 "end", 3 "decimal", a position in pixels
// and the decimal alignment token.
class ScriptTabStop : public vm::VMObject {
public:
    ScriptTabStop(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    vm::String* alignment();
    // TypeError 2007 for null, ArgumentError 2008 for anything but the four names.
    void setAlignment(vm::String* value);
    double position() { return position_; }
    // ArgumentError 2004 below 0; NaN is kept.
    void setPosition(double value);
    vm::String* decimalAlignmentToken();
    // TypeError 2007 for null.
    void setDecimalAlignmentToken(vm::String* value);

    // The engine's view: the alignment's name and the token.
    const char* alignmentName() const;
    const std::u16string& tokenUnits() const { return token_; }

private:
    uint32_t alignment_ = 0;
    double position_ = 0;
    std::u16string token_;
};

using TabStopClass = TextEngineClass<ScriptTabStop>;

} // namespace api
