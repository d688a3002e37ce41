#include "api/natives/text_engine/ScriptTextLine.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/events/InputEventSupport.h"
#include "api/natives/text_engine/ScriptGraphicElement.h"
#include "api/natives/text_engine/ScriptTextBlock.h"
#include "api/natives/text_engine/ScriptTextLineMirrorRegion.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "display/ColorTransform.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace api {

namespace {

constexpr int32_t kTextLineClassId = 506;
constexpr int32_t kMouseEventClassId = 306;
constexpr int32_t kMirrorRegionClassId = 225;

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
    : DisplayObject(vtable, delegate), host_(toplevelOf(vtable), nullptr), engine_(host_, this), painter_(engine_, host_)
{
}

ScriptTextLine::~ScriptTextLine()
{
    if (node() && node()->aux().textLine == &painter_)
        node()->makeAuxOwn().textLine = nullptr;
    gc::RCObject::clearSlot(&block_);
    gc::RCObject::clearSlot(&regions_);
}

void ScriptTextLine::showOnNode()
{
    ensureNode(display::SCharacter::TextLine);
    if (display::SObject* shown = node(); shown && shown->kind == display::SCharacter::TextLine)
        shown->makeAuxOwn().textLine = &painter_;
}

void ScriptTextLine::lineChanged()
{
    if (display::SObject* shown = node()) {
        shown->freeOwnRenderCache();
        shown->modified(1);
    }
}

void ScriptTextLine::resetDisplay()
{
    ContainerNatives::removeChildren(this, 0, INT32_MAX);
    display::SObject* shown = node();
    if (!shown)
        return;
    const bool floatMatrix = shown->matrix.isFloat();
    shown->set3DLayer(nullptr);
    shown->setMatrix(display::MATRIX::identity(floatMatrix));
    shown->setColorTransform(display::ColorTransform());
    shown->setBlendMode(1);
    shown->flags |= display::SObject::Visible;
    shown->modified(1);
}

uint64_t ScriptTextLine::bytesUsed()
{
    return DisplayObject::bytesUsed() + (node() ? sizeof(display::SObject) : 0);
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
    return static_cast<EventObject*>(vm::atomPointer(event))->propagationStopped();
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

bool ScriptTextLine::hasListenerOfType(vm::String* type, bool strict)
{
    const std::string name = TextEngineWords::asciiName(type);
    return (type && engine_.mirrorsListen(name.c_str())) || DisplayObject::hasListenerOfType(type, strict);
}

void ScriptTextLine::callListeners(EventObject* event, bool checkSecurity)
{
    DisplayObject::callListeners(event, checkSecurity);
    if (event->target() != this || event->eventPhase() != EventObject::kAtTarget || event->propagationStopped() ||
        !engine_.mirrorRegions())
        return;
    const std::string type = TextEngineWords::asciiName(event->type());
    const bool mouse = isInstanceOfClassNamed(event, "skellan.events.MouseEvent");
    double x = 0, y = 0;
    if (mouse) {
        x = core()->atomToNumber(toplevel()->getPublicProperty(event->toAtom(), core()->internConstantString("localX")));
        y = core()->atomToNumber(toplevel()->getPublicProperty(event->toAtom(), core()->internConstantString("localY")));
    }
    engine_.mirrorEvent(type.c_str(), mouse, true, x, y);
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

int32_t ScriptTextLine::getAtomIndexAtPoint(double stageX, double stageY)
{
    auto twips = [](double pixels) {
        const double value = std::isnan(pixels) ? 0.0 : pixels * 20;
        return std::trunc(std::clamp(value, -2147483648.0, 2147483647.0));
    };
    double x = twips(stageX), y = twips(stageY);
    if (display::SObject* shown = node(); shown && !InputEventSupport::stageToNode(shown, x, y, x, y))
        return -1;
    return engine_.atomIndexAtPoint(x / 20, y / 20);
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

vm::VMObject* ScriptTextLine::mirrorRegions()
{
    const auto* regions = engine_.mirrorRegions();
    if (!regions)
        return nullptr;
    if (regions_ && regionsGeneration_ == engine_.mirrorGeneration())
        return regions_;
    auto* player = static_cast<player::PlayerToplevel*>(toplevel());
    vm::ClassClosure* regionClass = player->playerClass(kMirrorRegionClassId);
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* list = vectors->newVectorOf(regionClass, uint32_t(regions->size()));
    for (uint32_t i = 0; i < regions->size(); ++i) {
        vm::Atom receiver = regionClass->toAtom();
        auto* made = static_cast<ScriptTextLineMirrorRegion*>(vm::atomPointer(regionClass->construct(0, &receiver)));
        made->bind(this, (*regions)[i].get(), engine_.mirrorGeneration());
        list->storeAt(i, made->toAtom());
    }
    gc::GC::writeBarrierRC(collector(), this, &regions_, list);
    regionsGeneration_ = engine_.mirrorGeneration();
    return regions_;
}

vm::VMObject* ScriptTextLine::scriptRegion(const text::TextLineMirrorRegion* region)
{
    if (!region || !region->textLine)
        return nullptr;
    ScriptTextLine* line = of(*region->textLine);
    const auto* regions = line->engine_.mirrorRegions();
    auto* list = static_cast<vm::TypedVectorObject*>(line->mirrorRegions());
    if (!regions || !list)
        return nullptr;
    for (uint32_t i = 0; i < regions->size(); ++i) {
        if ((*regions)[i].get() == region)
            return static_cast<vm::VMObject*>(vm::atomPointer(list->elementAt(i)));
    }
    return nullptr;
}

} // namespace api
