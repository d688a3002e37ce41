#include "api/natives/text_engine/ScriptElementFormat.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/PlayerTextHost.h"
#include "api/natives/text_engine/ScriptFontDescription.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/FormatFontMetrics.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace api {

namespace {

using Words = TextEngineWords;

constexpr int32_t kFontMetricsClassId = 431;

} // namespace

ScriptElementFormat::ScriptElementFormat(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    values_.locale.clear();
}

ScriptElementFormat::~ScriptElementFormat()
{
    gc::RCObject::clearSlot(&fontDescription_);
}

void ScriptElementFormat::requireUnlocked()
{
    if (locked_)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2184);
}

void ScriptElementFormat::setFontDescription(vm::VMObject* value)
{
    requireUnlocked();
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("fontDescription"));
    gc::GC::writeBarrierRC(collector(), this, &fontDescription_, value);
    auto* description = static_cast<ScriptFontDescription*>(value);
    values_.fontDescription = &description->values();
    description->lock();
}

void ScriptElementFormat::setFontSize(double value)
{
    requireUnlocked();
    if (value < 0)
        toplevel()->throwArgumentError(2004);
    values_.fontSize = std::isnan(value) ? 0 : value;
}

void ScriptElementFormat::setColor(uint32_t value)
{
    requireUnlocked();
    values_.color = value;
}

void ScriptElementFormat::setAlpha(double value)
{
    requireUnlocked();
    values_.alpha = std::isnan(value) || value < 0 ? 0 : value > 1 ? 1 : value;
}

vm::String* ScriptElementFormat::textRotation()
{
    return Words::word(toplevel(), Words::formatRotation, values_.textRotation);
}

void ScriptElementFormat::setTextRotation(vm::String* value)
{
    requireUnlocked();
    values_.textRotation = Words::code(toplevel(), value, Words::formatRotation, "textRotation");
}

vm::String* ScriptElementFormat::dominantBaseline()
{
    return Words::word(toplevel(), Words::dominantBaseline, values_.dominantBaseline);
}

void ScriptElementFormat::setDominantBaseline(vm::String* value)
{
    requireUnlocked();
    values_.dominantBaseline = Words::code(toplevel(), value, Words::dominantBaseline, "dominantBaseline");
}

vm::String* ScriptElementFormat::alignmentBaseline()
{
    return Words::word(toplevel(), Words::alignmentBaseline, values_.alignmentBaseline);
}

void ScriptElementFormat::setAlignmentBaseline(vm::String* value)
{
    requireUnlocked();
    values_.alignmentBaseline = Words::code(toplevel(), value, Words::alignmentBaseline, "alignmentBaseline");
}

void ScriptElementFormat::setBaselineShift(double value)
{
    requireUnlocked();
    values_.baselineShift = value;
}

vm::String* ScriptElementFormat::kerning()
{
    return Words::word(toplevel(), Words::kerning, values_.kerning);
}

void ScriptElementFormat::setKerning(vm::String* value)
{
    requireUnlocked();
    values_.kerning = Words::code(toplevel(), value, Words::kerning, "kerning");
}

void ScriptElementFormat::setTrackingRight(double value)
{
    requireUnlocked();
    values_.trackingRight = std::isnan(value) ? 0 : value;
}

void ScriptElementFormat::setTrackingLeft(double value)
{
    requireUnlocked();
    values_.trackingLeft = std::isnan(value) ? 0 : value;
}

vm::String* ScriptElementFormat::locale()
{
    return core()->newStringUTF16(locale_.data(), int32_t(locale_.size()));
}

void ScriptElementFormat::setLocale(vm::String* value)
{
    requireUnlocked();
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("locale"));
    locale_ = ScriptText::unitsOf(value);
    // Formats in use are locked, so the engine's copy is made here once and for all.
    values_.locale.assign(locale_.begin(), locale_.end());
}

vm::String* ScriptElementFormat::breakOpportunity()
{
    return Words::word(toplevel(), Words::breakOpportunity, values_.breakOpportunity);
}

void ScriptElementFormat::setBreakOpportunity(vm::String* value)
{
    requireUnlocked();
    values_.breakOpportunity = Words::code(toplevel(), value, Words::breakOpportunity, "breakOpportunity");
}

vm::String* ScriptElementFormat::digitCase()
{
    return Words::word(toplevel(), Words::digitCase, values_.digitCase);
}

void ScriptElementFormat::setDigitCase(vm::String* value)
{
    requireUnlocked();
    values_.digitCase = Words::code(toplevel(), value, Words::digitCase, "digitCase");
}

vm::String* ScriptElementFormat::digitWidth()
{
    return Words::word(toplevel(), Words::digitWidth, values_.digitWidth);
}

void ScriptElementFormat::setDigitWidth(vm::String* value)
{
    requireUnlocked();
    values_.digitWidth = Words::code(toplevel(), value, Words::digitWidth, "digitWidth");
}

vm::String* ScriptElementFormat::ligatureLevel()
{
    return Words::word(toplevel(), Words::ligatureLevel, values_.ligatureLevel);
}

void ScriptElementFormat::setLigatureLevel(vm::String* value)
{
    requireUnlocked();
    values_.ligatureLevel = Words::code(toplevel(), value, Words::ligatureLevel, "ligatureLevel");
}

vm::String* ScriptElementFormat::typographicCase()
{
    return Words::word(toplevel(), Words::typographicCase, values_.typographicCase);
}

void ScriptElementFormat::setTypographicCase(vm::String* value)
{
    requireUnlocked();
    values_.typographicCase = Words::code(toplevel(), value, Words::typographicCase, "typographicCase");
}

void ScriptElementFormat::setLocked(bool value)
{
    requireUnlocked();
    locked_ = value;
}

vm::VMObject* ScriptElementFormat::getFontMetrics()
{
    auto* player = static_cast<player::PlayerToplevel*>(toplevel());
    PlayerTextHost host(player, nullptr);
    const text::FormatFontMetrics metrics = text::FormatFontMetrics::of(host, values_);
    vm::VMObject* emBox = player->newRectangleFromEdges(metrics.emBoxX, metrics.emBoxY, metrics.emBoxX + metrics.emBoxWidth,
                                                        metrics.emBoxY + metrics.emBoxHeight);
    vm::ClassClosure* type = player->playerClass(kFontMetricsClassId);
    vm::VMCore* vm = core();
    vm::Atom argv[] = {type->toAtom(),
                       emBox->toAtom(),
                       vm->doubleToAtom(metrics.strikethroughOffset),
                       vm->doubleToAtom(metrics.strikethroughThickness),
                       vm->doubleToAtom(metrics.underlineOffset),
                       vm->doubleToAtom(metrics.underlineThickness),
                       vm->doubleToAtom(metrics.subscriptOffset),
                       vm->doubleToAtom(metrics.subscriptScale),
                       vm->doubleToAtom(metrics.superscriptOffset),
                       vm->doubleToAtom(metrics.superscriptScale),
                       vm->doubleToAtom(metrics.lineGap)};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(10, argv)));
}

} // namespace api
