#include "api/natives/text/TextFormatObject.h"

#include "api/natives/text/ScriptText.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <limits>
#include <vector>

namespace api {

namespace {

using Format = legacy::LegacyTextFormat;

constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};

// Round to nearest, ties to even; NaN gives 0 and values beyond int range saturate.
int32_t roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}



} // namespace

TextFormatObject::TextFormatObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

vm::Atom TextFormatObject::intProperty(uint32_t bit, int32_t value)
{
    return (record_.setMask & bit) ? core()->intToAtom(value) : vm::kNullObjectAtom;
}

vm::Atom TextFormatObject::boolProperty(uint32_t bit, bool value)
{
    if (!(record_.setMask & bit))
        return vm::kNullObjectAtom;
    return value ? vm::kTrueAtom : vm::kFalseAtom;
}

vm::String* TextFormatObject::stringProperty(uint32_t bit, const std::u16string& value)
{
    if (!(record_.setMask & bit))
        return nullptr;
    return core()->internStringUTF16(value.data(), int32_t(value.size()));
}

bool TextFormatObject::presentOrCleared(uint32_t bit, vm::Atom value)
{
    if (!vm::atomIsNullOrUndefined(value))
        return true;
    record_.setMask &= ~bit;
    return false;
}

void TextFormatObject::setRounded(uint32_t bit, int32_t& field, vm::Atom value)
{
    if (!presentOrCleared(bit, value))
        return;
    field = roundToInt(core()->atomToNumber(value));
    record_.setMask |= bit;
}

void TextFormatObject::setBool(uint32_t bit, bool& field, vm::Atom value)
{
    if (!presentOrCleared(bit, value))
        return;
    field = core()->atomToBoolean(value);
    record_.setMask |= bit;
}

void TextFormatObject::setString(uint32_t bit, std::u16string& field, vm::String* value)
{
    if (!value) {
        record_.setMask &= ~bit;
        return;
    }
    field = ScriptText::unitsOf(value);
    record_.setMask |= bit;
}

void TextFormatObject::setFont(vm::String* value)
{
    if (!value) {
        record_.setMask &= ~Format::kFont;
        return;
    }
    record_.setFont(ScriptText::unitsOf(value));
}

void TextFormatObject::setColor(vm::Atom value)
{
    if (!presentOrCleared(Format::kColor, value))
        return;
    record_.color = uint32_t(core()->atomToInt32(value));
    record_.setMask |= Format::kColor;
}

vm::String* TextFormatObject::align()
{
    if (!(record_.setMask & Format::kAlign) || record_.align < 0 || record_.align > 3)
        return nullptr;
    return core()->internConstantString(kAlignNames[record_.align]);
}

void TextFormatObject::setAlign(vm::String* value)
{
    if (!value) {
        record_.setMask &= ~Format::kAlign;
        return;
    }
    // Compared in the order left, center, right, justify.
    static constexpr int32_t kOrder[] = {0, 2, 1, 3};
    for (int32_t align : kOrder) {
        if (ScriptText::equals(core(), value, kAlignNames[align])) {
            record_.align = align;
            record_.setMask |= Format::kAlign;
            return;
        }
    }
    toplevel()->throwError(vm::kClassArgumentError, 2008, core()->internConstantString("align"));
}

vm::Atom TextFormatObject::letterSpacing()
{
    if (!(record_.setMask & Format::kLetterSpacing))
        return vm::kNullObjectAtom;
    return core()->doubleToAtom(record_.letterSpacing);
}

void TextFormatObject::setLetterSpacing(vm::Atom value)
{
    if (!presentOrCleared(Format::kLetterSpacing, value))
        return;
    record_.letterSpacing = core()->atomToNumber(value);
    record_.setMask |= Format::kLetterSpacing;
}

vm::VMObject* TextFormatObject::tabStops()
{
    if (!(record_.setMask & Format::kTabStops))
        return nullptr;
    auto* arrayClass = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* stops = arrayClass->newArray(uint32_t(record_.tabStops.size()));
    for (int32_t stop : record_.tabStops) {
        const vm::Atom value = core()->intToAtom(stop);
        stops->push(&value, 1);
    }
    return stops;
}

void TextFormatObject::setTabStops(vm::VMObject* list)
{
    if (!list) {
        record_.setMask &= ~Format::kTabStops;
        return;
    }
    const uint32_t length = list->getLengthProperty();
    if (length < 1) {
        record_.tabStops.clear();
        return;
    }
    if (length > 0x3fffffff)
        toplevel()->throwError(vm::kClassMemoryError, 1000);
    std::vector<int32_t> stops(length);
    for (size_t i = 0; i < stops.size(); ++i)
        stops[i] = roundToInt(core()->atomToNumber(list->getUintProperty(uint32_t(i))));
    record_.tabStops = std::move(stops);
    record_.setMask |= Format::kTabStops;
}

vm::String* TextFormatObject::display()
{
    if (record_.display < 0 || record_.display > 2)
        return nullptr;
    return core()->internConstantString(kDisplayNames[record_.display]);
}

void TextFormatObject::setDisplay(vm::String* value)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(value, "display");
    if (ScriptText::equals(core(), value, "inline"))
        record_.display = 1;
    else if (ScriptText::equals(core(), value, "block"))
        record_.display = 0;
    else if (ScriptText::equals(core(), value, "none"))
        record_.display = 2;
    else
        record_.display = 3;
}

} // namespace api
