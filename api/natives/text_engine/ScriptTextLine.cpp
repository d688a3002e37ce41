#include "api/natives/text_engine/ScriptTextLine.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/text_engine/ScriptGraphicElement.h"
#include "api/natives/text_engine/ScriptTextBlock.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <string>

namespace api {

namespace {

constexpr int32_t kTextLineClassId = 506;
constexpr int32_t kMouseEventClassId = 306;

player::PlayerToplevel* toplevelOf(vm::VTable* vtable)
{
    return static_cast<player::PlayerToplevel*>(vtable->toplevel());
}

vm::VMObject* graphicObjectOf(const text::ContentElementView* graphic)
{
    if (!graphic || graphic->kind() != text::ContentElementView::Kind::graphic)
        return nullptr;
    return static_cast<ScriptGraphicElement*>(const_cast<text::ContentElementView*>(graphic))->graphic();
}

} // namespace

ScriptTextLine::ScriptTextLine(vm::VTable* vtable, vm::VMObject* delegate)
    : DisplayObject(vtable, delegate), host_(toplevelOf(vtable), nullptr), engine_(host_, this)
{
}

ScriptTextLine::~ScriptTextLine()
{
    gc::RCObject::clearSlot(&block_);
}

ScriptTextLine* ScriptTextLine::create(player::PlayerToplevel* toplevel)
{
    vm::ClassClosure* type = toplevel->playerClass(kTextLineClassId);
    vm::Atom receiver = type->toAtom();
    return static_cast<ScriptTextLine*>(vm::atomPointer(type->construct(0, &receiver)));
}

void ScriptTextLine::holdBlock(vm::VMObject* block)
{
    gc::GC::writeBarrierRC(collector(), this, &block_, block);
}

bool ScriptTextLine::dispatchMouse(player::PlayerToplevel* toplevel, vm::VMObject* mirror, const char* type, double x, double y)
{
    vm::VMCore* core = toplevel->core();
    vm::ClassClosure* eventClass = toplevel->playerClass(kMouseEventClassId);
    vm::Atom argv[] = {eventClass->toAtom(), core->internConstantString(type)->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                       core->doubleToAtom(x), core->doubleToAtom(y)};
    const vm::Atom event = eventClass->construct(5, argv);
    vm::Atom call[] = {mirror->toAtom(), event};
    toplevel->callValue(toplevel->getPublicProperty(mirror->toAtom(), core->internConstantString("dispatchEvent")), 1, call);
    return false;
}

int32_t ScriptTextLine::graphicChildIndex(const text::ContentElementView* graphic)
{
    vm::VMObject* object = graphicObjectOf(graphic);
    if (!object || !ContainerNatives::contains(this, object))
        return -1;
    const int32_t count = ContainerNatives::numChildren(this);
    for (int32_t i = 0; i < count; ++i)
        if (ContainerNatives::childAt(this, i) == object)
            return i;
    return -1;
}

void ScriptTextLine::placeGraphic(vm::VMObject* container, text::ContentElementView* graphic, int32_t x, int32_t y,
                                  uint32_t rotation, double alpha)
{
    vm::VMObject* object = graphicObjectOf(graphic);
    if (!object)
        return;
    ContainerNatives::addChild(container ? container : this, object);
    auto* shown = static_cast<DisplayObject*>(object);
    shown->setX(x / 2048.0);
    shown->setY(y / 2048.0);
    // Codes count quarter turns against the clock: 1 is 270 degrees.
    static const double kDegrees[] = {0, 270, 180, 90};
    shown->setRotation(kDegrees[(rotation + graphic->textRotation()) & 3]);
    shown->setAlpha(alpha);
}

vm::VMObject* ScriptTextLine::textBlock()
{
    return ScriptTextBlock::of(engine_.textBlock());
}

vm::String* ScriptTextLine::validity()
{
    return core()->internConstantString(text::textLineValidityName(engine_.validity()));
}

void ScriptTextLine::setValidity(vm::String* value)
{
    const std::string name = TextEngineWords::asciiName(value);
    engine_.setValidity(value ? name.c_str() : nullptr);
}

vm::VMObject* ScriptTextLine::getAtomBounds(int32_t atomIndex)
{
    const text::TextLineObject::Rect bounds = engine_.atomBounds(atomIndex);
    return static_cast<player::PlayerToplevel*>(toplevel())
        ->newRectangleFromEdges(bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height);
}

vm::String* ScriptTextLine::getAtomTextRotation(int32_t atomIndex)
{
    const char* name = engine_.atomTextRotation(atomIndex);
    return name ? core()->internConstantString(name) : nullptr;
}

vm::VMObject* ScriptTextLine::getAtomGraphic(int32_t atomIndex)
{
    return graphicObjectOf(engine_.atomGraphic(atomIndex));
}

double ScriptTextLine::getBaselinePosition(vm::String* baseline)
{
    const std::string name = TextEngineWords::asciiName(baseline);
    return engine_.baselinePosition(baseline ? name.c_str() : nullptr);
}

vm::String* ScriptTextLine::dump()
{
    const std::optional<std::string> text = engine_.dump();
    if (!text)
        return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text->data()), int32_t(text->size()));
}

} // namespace api
