#pragma once

#include "api/natives/text_engine/ScriptTextJustifier.h"

namespace api {

// A script EastAsianJustifier.
class ScriptEastAsianJustifier : public ScriptTextJustifier {
public:
    ScriptEastAsianJustifier(vm::VTable* vtable, vm::VMObject* delegate) : ScriptTextJustifier(vtable, delegate) {}

    vm::String* justificationStyle();
    void setJustificationStyle(vm::String* value);
    bool composeTrailingIdeographicSpaces() { return composeTrailingSpaces_; }
    void setComposeTrailingIdeographicSpaces(bool value) { composeTrailingSpaces_ = value; }

protected:
    fonts::JustifierRules* makeRules(fonts::EngineAllocator* allocator, uint32_t* error, const char* locale) override;

private:
    uint32_t style_ = 0;
    bool composeTrailingSpaces_ = false;
};

using EastAsianJustifierClass = TextEngineClass<ScriptEastAsianJustifier>;

} // namespace api
