#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace text {
struct TextLineMirrorRegion;
}

namespace api {

class ScriptTextLine;

// A script TextLineMirrorRegion: one of a line's regions, read while the line keeps it. Once the
// line's regions are rebuilt the object stands for nothing and its getters answer null.
class ScriptTextLineMirrorRegion : public vm::VMObject {
public:
    ScriptTextLineMirrorRegion(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
    ~ScriptTextLineMirrorRegion() override;

    void bind(ScriptTextLine* line, const text::TextLineMirrorRegion* region, uint32_t generation);

    vm::VMObject* textLine();
    vm::VMObject* nextRegion();
    vm::VMObject* previousRegion();
    vm::VMObject* mirror();
    // IllegalOperationError 2160 unless the line is valid.
    vm::VMObject* element();
    vm::VMObject* bounds();

private:
    const text::TextLineMirrorRegion* region();

    vm::VMObject* line_ = nullptr;
    const text::TextLineMirrorRegion* region_ = nullptr;
    uint32_t generation_ = 0;
};

using TextLineMirrorRegionClass = TextEngineClass<ScriptTextLineMirrorRegion>;

} // namespace api
