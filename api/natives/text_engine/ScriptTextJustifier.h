#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "vm/objects/VMObject.h"

#include <string>

namespace fonts {
class JustifierRules;
struct EngineAllocator;
}

namespace text {
class TextScriptHost;
}

namespace api {

// A script TextJustifier: the locale and the line justification the justifiers share.
class ScriptTextJustifier : public vm::VMObject {
public:
    ScriptTextJustifier(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
    ~ScriptTextJustifier() override;

    // The engine's rules of this justifier, made on the first request and kept as they are: later
    // changes to the justifier do not reach them. Engine errors reach script through the host.
    fonts::JustifierRules* layoutRules(text::TextScriptHost& host);

    vm::String* locale();
    // TypeError 2007 for null, ArgumentError 2004 below two characters.
    void setLocale(vm::String* value);
    vm::String* lineJustification();
    void setLineJustification(vm::String* value);

protected:
    // Rules of the justifier's kind for the locale, or null with the error in the cell.
    virtual fonts::JustifierRules* makeRules(fonts::EngineAllocator* allocator, uint32_t* error, const char* locale);

    std::u16string locale_;
    uint32_t lineJustification_ = 0;

private:
    fonts::JustifierRules* rules_ = nullptr;
};

using TextJustifierClass = TextEngineClass<ScriptTextJustifier>;

} // namespace api
