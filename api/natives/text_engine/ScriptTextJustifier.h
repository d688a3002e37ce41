#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "vm/objects/VMObject.h"

#include <string>

namespace api {

// A script TextJustifier: the locale and the line justification the justifiers share.
class ScriptTextJustifier : public vm::VMObject {
public:
    ScriptTextJustifier(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    vm::String* locale();
    // TypeError 2007 for null, ArgumentError 2004 below two characters.
    void setLocale(vm::String* value);
    vm::String* lineJustification();
    void setLineJustification(vm::String* value);

protected:
    std::u16string locale_;
    uint32_t lineJustification_ = 0;
};

using TextJustifierClass = TextEngineClass<ScriptTextJustifier>;

} // namespace api
