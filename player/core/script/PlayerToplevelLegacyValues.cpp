#include "player/core/script/LegacyCycleTable.h"
#include "player/core/script/PlayerToplevel.h"

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <string>
#include <unordered_map>

namespace player {

namespace {

std::u16string unitsOf(vm::String* string)
{
    vm::Utf16Buffer buffer(string);
    return std::u16string(buffer.units(), size_t(buffer.length()));
}

vm::Atom scriptValueOf(PlayerToplevel* toplevel, legacy::ScriptAtom value, std::unordered_map<const void*, vm::Atom>& made)
{
    vm::VMCore* vmCore = toplevel->core();
    value = value.resolved();
    switch (value.kind()) {
    case legacy::ScriptAtom::kInteger:
        return vmCore->doubleToAtom(value.integerValue());
    case legacy::ScriptAtom::kNumber:
        return vmCore->doubleToAtom(value.tag() == legacy::ScriptAtom::kDoubleTag && value.word() > 7 ? value.boxedDouble()
                                                                                                      : value.integerValue());
    case legacy::ScriptAtom::kString:
    case legacy::ScriptAtom::kName: {
        const std::u16string& units = legacy::LegacyContext::asText(value)->units();
        return vmCore->newStringUTF16(units.data(), int32_t(units.size()))->toAtom();
    }
    case legacy::ScriptAtom::kNull:
        return vm::kNullObjectAtom;
    case legacy::ScriptAtom::kBoolean:
        return value.booleanValue() ? vm::kTrueAtom : vm::kFalseAtom;
    case legacy::ScriptAtom::kObject:
        break;
    default:
        return vm::kUndefinedAtom;
    }
    legacy::ScriptObject* source = legacy::LegacyContext::asObject(value);
    if (const auto known = made.find(source); known != made.end())
        return known->second;
    if (source->kind() == legacy::ScriptObject::kDate) {
        // The Date constructor clips the time; a date without one is the current time.
        vm::ClassClosure* dateClass = toplevel->getClass(vm::kClassDate);
        const auto* time = static_cast<const double*>(source->aux().nativeData);
        vm::Atom argv[2] = {dateClass->toAtom(), time ? vmCore->doubleToAtom(*time) : vm::kUndefinedAtom};
        const vm::Atom date = dateClass->construct(time ? 1 : 0, argv);
        made[source] = date;
        return date;
    }
    vm::VMObject* target = toplevel->objectClass()->newPlainInstance();
    if (source->kind() == legacy::ScriptObject::kArray) {
        vm::ClassClosure* array = toplevel->getClass(vm::kClassArray);
        vm::Atom argv[1] = {array->toAtom()};
        target = static_cast<vm::VMObject*>(vm::atomPointer(array->construct(0, argv)));
    }
    made[source] = target->toAtom();
    for (const legacy::ScriptSlot& slot : source->slots()) {
        if (!slot.inUse() || (slot.attributes & legacy::ScriptSlot::kDontEnum))
            continue;
        legacy::ScriptObject* member = legacy::LegacyContext::asObject(slot.value);
        if (member && member->isFunction())
            continue;
        const std::u16string& name = legacy::LegacyContext::asText(slot.name)->units();
        toplevel->setPublicProperty(target->toAtom(), vmCore->internStringUTF16(name.data(), int32_t(name.size())),
                          scriptValueOf(toplevel, slot.value, made));
    }
    return target->toAtom();
}

} // namespace

legacy::ScriptAtom PlayerToplevel::scriptToLegacyValue(vm::Atom value, LegacyCycleTable* cycles,
                                                       legacy::LegacyContext& context)
{
    vm::VMCore* vmCore = core();
    switch (vm::atomKind(value)) {
    case vm::kObjectTag:
    case vm::kStringTag:
    case vm::kNamespaceTag:
        if (vm::atomIsNull(value))
            return legacy::ScriptAtom::null();
        break;
    case vm::kBooleanTag:
        return legacy::ScriptAtom::makeBool(value == vm::kTrueAtom);
    case vm::kIntegerTag:
    case vm::kDoubleTag:
        return context.makeNumber(vmCore->atomToNumber(value));
    default:
        return legacy::ScriptAtom::undefined();
    }
    if (vm::atomKind(value) == vm::kStringTag)
        return context.makeString(unitsOf(static_cast<vm::String*>(vm::atomPointer(value))));
    if (vm::atomKind(value) != vm::kObjectTag || !cycles)
        return legacy::ScriptAtom::undefined();

    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    if (const legacy::HeldValue* made = cycles->find(object))
        return *made;
    legacy::ScriptObject* copy = context.newObject();
    const legacy::ScriptAtom result = legacy::LegacyContext::objectAtom(copy);
    cycles->record(object, result);
    // Enumerable dynamic properties in enumeration order; array indexes become member names.
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        const vm::Atom name = object->nextName(index);
        const vm::Atom member = object->nextValue(index);
        copy->setMember(context.internName(unitsOf(vmCore->atomToString(name))),
                        scriptToLegacyValue(member, cycles, context));
    }
    return result;
}

vm::Atom PlayerToplevel::legacyToScriptValue(legacy::ScriptAtom value)
{
    std::unordered_map<const void*, vm::Atom> made;
    made.reserve(LegacyCycleTable::kInitialCapacity);
    return scriptValueOf(this, value, made);
}

} // namespace player
