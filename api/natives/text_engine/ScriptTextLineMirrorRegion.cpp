#include "api/natives/text_engine/ScriptTextLineMirrorRegion.h"

#include "api/natives/text_engine/ScriptContentElement.h"
#include "api/natives/text_engine/ScriptTextLine.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/TextLineMirrorRegion.h"

namespace api {

ScriptTextLineMirrorRegion::~ScriptTextLineMirrorRegion()
{
    gc::RCObject::clearSlot(&line_);
}

void ScriptTextLineMirrorRegion::bind(ScriptTextLine* line, const text::TextLineMirrorRegion* region, uint32_t generation)
{
    gc::GC::writeBarrierRC(collector(), this, &line_, line);
    region_ = region;
    generation_ = generation;
}

const text::TextLineMirrorRegion* ScriptTextLineMirrorRegion::region()
{
    if (!line_ || static_cast<ScriptTextLine*>(line_)->engineLine().mirrorGeneration() != generation_)
        return nullptr;
    return region_;
}

vm::VMObject* ScriptTextLineMirrorRegion::textLine()
{
    return region() ? line_ : nullptr;
}

vm::VMObject* ScriptTextLineMirrorRegion::nextRegion()
{
    const text::TextLineMirrorRegion* shown = region();
    return shown ? ScriptTextLine::scriptRegion(shown->nextRegion) : nullptr;
}

vm::VMObject* ScriptTextLineMirrorRegion::previousRegion()
{
    const text::TextLineMirrorRegion* shown = region();
    return shown ? ScriptTextLine::scriptRegion(shown->previousRegion) : nullptr;
}

vm::VMObject* ScriptTextLineMirrorRegion::mirror()
{
    const text::TextLineMirrorRegion* shown = region();
    return shown ? static_cast<vm::VMObject*>(shown->mirror) : nullptr;
}

vm::VMObject* ScriptTextLineMirrorRegion::element()
{
    const text::TextLineMirrorRegion* shown = region();
    if (!shown)
        return nullptr;
    auto* line = static_cast<ScriptTextLine*>(line_);
    text::ContentElementView* found = shown->elementChecked(false, line->engineHost());
    return found ? static_cast<ScriptContentElement*>(found) : nullptr;
}

vm::VMObject* ScriptTextLineMirrorRegion::bounds()
{
    const text::TextLineMirrorRegion* shown = region();
    if (!shown)
        return nullptr;
    const auto& b = shown->bounds;
    return static_cast<player::PlayerToplevel*>(toplevel())->newRectangleFromEdges(b.left, b.top, b.right, b.bottom);
}

} // namespace api
