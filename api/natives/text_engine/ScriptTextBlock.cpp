#include "api/natives/text_engine/ScriptTextBlock.h"

#include "api/natives/text_engine/ScriptContentElement.h"
#include "api/natives/text_engine/ScriptFontDescription.h"
#include "api/natives/text_engine/ScriptTabStop.h"
#include "api/natives/text_engine/ScriptTextJustifier.h"
#include "api/natives/text_engine/ScriptTextLine.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kTextJustifierClassId = 426;

player::PlayerToplevel* playerOf(vm::VTable* vtable)
{
    return static_cast<player::PlayerToplevel*>(vtable->toplevel());
}

vm::String* stringOf(vm::VMCore* core, const char* text)
{
    return text ? core->internConstantString(text) : nullptr;
}

} // namespace

ScriptTextBlock::ScriptTextBlock(vm::VTable* vtable, vm::VMObject* delegate)
    : vm::VMObject(vtable, delegate), host_(playerOf(vtable), this), engine_(host_, this)
{
}

ScriptTextBlock::~ScriptTextBlock()
{
    // The lines may go in the same sweep: the engine block must not walk them on its way out.
    engine_.setFirstLine(nullptr);
    engine_.setLastLine(nullptr);
    gc::RCObject::clearSlot(&content_);
    gc::RCObject::clearSlot(&justifier_);
    gc::RCObject::clearSlot(&tabStops_);
    gc::RCObject::clearSlot(&baselineFontDescription_);
    gc::RCObject::clearSlot(&lines_);
}

ScriptTextBlock* ScriptTextBlock::of(text::TextBlockObject* block)
{
    return block ? static_cast<OwnedBlock*>(block)->owner : nullptr;
}

void ScriptTextBlock::keepLine(ScriptTextLine* line)
{
    if (!lines_)
        gc::GC::writeBarrierRC(collector(), this, &lines_,
                               static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray());
    const vm::Atom value = line->toAtom();
    static_cast<vm::ArrayObject*>(lines_)->push(&value, 1);
    line->holdBlock(this);
}

void ScriptTextBlock::setBaselineFontDescription(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &baselineFontDescription_, value);
    engine_.setBaselineFontDescription(value ? &static_cast<ScriptFontDescription*>(value)->values() : nullptr);
}

vm::String* ScriptTextBlock::baselineZero()
{
    return stringOf(core(), engine_.baselineZero());
}

void ScriptTextBlock::setBaselineZero(vm::String* value)
{
    const std::string name = TextEngineWords::asciiName(value);
    engine_.setBaselineZero(value ? name.c_str() : nullptr);
}

vm::String* ScriptTextBlock::lineRotation()
{
    return stringOf(core(), engine_.lineRotation());
}

void ScriptTextBlock::setLineRotation(vm::String* value)
{
    const std::string name = TextEngineWords::asciiName(value);
    engine_.setLineRotation(value ? name.c_str() : nullptr);
}

void ScriptTextBlock::setContent(vm::VMObject* value)
{
    engine_.setContent(value ? static_cast<ScriptContentElement*>(value) : nullptr);
    gc::GC::writeBarrierRC(collector(), this, &content_, value);
}

vm::VMObject* ScriptTextBlock::firstInvalidLine()
{
    return ScriptTextLine::of(engine_.firstInvalidLine());
}

vm::VMObject* ScriptTextBlock::firstLine()
{
    return ScriptTextLine::of(engine_.firstLine());
}

vm::VMObject* ScriptTextBlock::lastLine()
{
    return ScriptTextLine::of(engine_.lastLine());
}

vm::String* ScriptTextBlock::textLineCreationResult()
{
    return stringOf(core(), engine_.textLineCreationResult());
}

void ScriptTextBlock::setTextJustifier(vm::VMObject* value)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("textJustifier"));
    if (value->traits() == static_cast<player::PlayerToplevel*>(toplevel())->playerClassTraits(kTextJustifierClassId))
        toplevel()->throwArgumentError(2004);
    gc::GC::writeBarrierRC(collector(), this, &justifier_, value);
    engine_.setJustifierRules(static_cast<ScriptTextJustifier*>(value)->layoutRules(host_));
}

void ScriptTextBlock::setTabStops(vm::VMObject* value)
{
    if (!value) {
        engine_.setTabStops(nullptr);
        stops_.clear();
        gc::RCObject::clearSlot(&tabStops_);
        return;
    }
    auto* list = static_cast<vm::TypedVectorObject*>(value);
    std::vector<std::unique_ptr<text::TabStopObject>> stops;
    std::vector<const text::TabStopObject*> order;
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        const vm::Atom entry = list->elementAt(i);
        auto* stop = vm::atomKind(entry) == vm::kObjectTag ? static_cast<ScriptTabStop*>(vm::atomPointer(entry)) : nullptr;
        if (!stop) {
            order.push_back(nullptr);
            continue;
        }
        auto copy = std::make_unique<text::TabStopObject>();
        const std::u16string& token = stop->tokenUnits();
        copy->setAlignment(stop->alignmentName(), host_);
        copy->setPosition(stop->position(), host_);
        copy->setDecimalAlignmentToken(token.c_str(), host_);
        order.push_back(copy.get());
        stops.push_back(std::move(copy));
    }
    engine_.setTabStops(&order);
    stops_ = std::move(stops);
    gc::GC::writeBarrierRC(collector(), this, &tabStops_, value);
}

vm::VMObject* ScriptTextBlock::getTextLineAtCharIndex(int32_t index)
{
    return ScriptTextLine::of(engine_.textLineAtCharIndex(index));
}

vm::VMObject* ScriptTextBlock::doCreateTextLine(vm::VMObject* previousLine, double width, double lineOffset, bool fitSomething,
                                                vm::VMObject* reuseLine)
{
    text::TextLineObject* previous = previousLine ? &static_cast<ScriptTextLine*>(previousLine)->engineLine() : nullptr;
    text::TextLineObject* reuse = reuseLine ? &static_cast<ScriptTextLine*>(reuseLine)->engineLine() : nullptr;
    text::TextLineObject* made = engine_.doCreateTextLine(previous, fitSomething, reuse, width, lineOffset);
    if (reuseLine)
        static_cast<ScriptTextLine*>(reuseLine)->lineChanged();
    if (made && reuseLine)
        keepLine(static_cast<ScriptTextLine*>(reuseLine));
    if (made)
        ScriptTextLine::of(made)->lineChanged();
    return ScriptTextLine::of(made);
}

void ScriptTextBlock::releaseLines(vm::VMObject* firstLine, vm::VMObject* lastLine)
{
    engine_.releaseLines(firstLine ? &static_cast<ScriptTextLine*>(firstLine)->engineLine() : nullptr,
                         lastLine ? &static_cast<ScriptTextLine*>(lastLine)->engineLine() : nullptr);
}

vm::String* ScriptTextBlock::dump()
{
    const std::string text = engine_.dump();
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace api
