#include "game/lib/tween/TweenScript.h"

#include "game/ScriptCalls.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

namespace game {

uint32_t TweenMember::of(vm::VMObject* object)
{
    if (id == UINT32_MAX)
        id = ScriptCalls::slotNamed(object, name);
    return id;
}

uint32_t TweenMember::placeIn(vm::VMObject* object)
{
    if (position == UINT32_MAX)
        position = object->traits()->getBindings()->slot(of(object)).position;
    assert(position == object->traits()->getBindings()->slot(of(object)).position);
    return position;
}

namespace {

// Typed fields are read and written in place, as compiled code does: a Number without boxing it.
template <typename Value>
Value* placeOf(vm::VMObject* object, uint32_t position, vm::TraitsBindings::SlotKind kind)
{
    const vm::TraitsBindings::SlotRecord slot {nullptr, position};
    if (slot.slotKind() != kind)
        return nullptr;
    return reinterpret_cast<Value*>(reinterpret_cast<char*>(object) + slot.offset());
}

double* numberPlace(vm::VMObject* object, uint32_t position)
{
    return placeOf<double>(object, position, vm::TraitsBindings::kNumberSlot);
}

constexpr size_t kMostArguments = 8;

} // namespace

TweenScript::TweenScript(vm::MethodEnv* methodEnv)
    : env(methodEnv)
    , frame(methodEnv)
    , core(frame.core)
    , toplevel(methodEnv->toplevel())
{
}

vm::Atom TweenScript::get(vm::VMObject* object, TweenMember& field)
{
    return object->getSlotAtomAt(field.placeIn(object));
}

double TweenScript::number(vm::VMObject* object, TweenMember& field)
{
    const uint32_t position = field.placeIn(object);
    if (const double* place = numberPlace(object, position))
        return *place;
    return core->atomToNumber(object->getSlotAtomAt(position));
}

bool TweenScript::flag(vm::VMObject* object, TweenMember& field)
{
    const uint32_t position = field.placeIn(object);
    if (const int32_t* place = placeOf<int32_t>(object, position, vm::TraitsBindings::kBooleanSlot))
        return *place != 0;
    return object->getSlotAtomAt(position) == vm::kTrueAtom;
}

int32_t TweenScript::integer(vm::VMObject* object, TweenMember& field)
{
    return core->atomToInt32(get(object, field));
}

vm::VMObject* TweenScript::object(vm::VMObject* object, TweenMember& field)
{
    const uint32_t position = field.placeIn(object);
    if (vm::VMObject** place = placeOf<vm::VMObject*>(object, position, vm::TraitsBindings::kObjectSlot))
        return *place;
    return asObject(object->getSlotAtomAt(position));
}

void TweenScript::set(vm::VMObject* object, TweenMember& field, vm::Atom value)
{
    object->coerceAndSetSlot(field.of(object), value);
}

void TweenScript::setNumber(vm::VMObject* object, TweenMember& field, double value)
{
    if (double* place = numberPlace(object, field.placeIn(object)))
        *place = value;
    else
        set(object, field, num(value));
}

void TweenScript::setFlag(vm::VMObject* object, TweenMember& field, bool value)
{
    set(object, field, boolean(value));
}

void TweenScript::setObject(vm::VMObject* object, TweenMember& field, vm::VMObject* value)
{
    set(object, field, value ? value->toAtom() : vm::kNullObjectAtom);
}

vm::Atom TweenScript::call(vm::VMObject* object, TweenMember& method, std::initializer_list<vm::Atom> arguments)
{
    assert(arguments.size() < kMostArguments);
    std::array<vm::Atom, kMostArguments> argv {object->toAtom()};
    std::copy(arguments.begin(), arguments.end(), argv.begin() + 1);
    return object->vtable()->methodAt(method.of(object))->invoke(int32_t(arguments.size()), argv.data());
}

void TweenScript::render(vm::VMObject* object, TweenMember& method, double time, bool a, bool b)
{
    using Body = vm::Atom (*)(uint64_t receiver, double time, uint64_t a, uint64_t b, vm::MethodEnv* env);
    vm::MethodEnv* methodEnv = object->vtable()->methodAt(method.of(object));
    uint64_t receiver = 0;
    const vm::CompiledCode code = vm::Invoker::directBody(methodEnv, object->toAtom(),
                                                          {vm::kBuiltinNumber, vm::kBuiltinBoolean, vm::kBuiltinBoolean}, false, receiver);
    if (code)
        reinterpret_cast<Body>(code)(receiver, time, a, b, methodEnv);
    else
        call(object, method, {num(time), boolean(a), boolean(b)});
}

vm::Atom TweenScript::prop(vm::Atom object, const char* name)
{
    return toplevel->getPublicProperty(object, str(name));
}

vm::Atom TweenScript::prop(vm::Atom object, vm::String* name)
{
    return toplevel->getPublicProperty(object, name);
}

void TweenScript::setProp(vm::Atom object, const char* name, vm::Atom value)
{
    toplevel->setPublicProperty(object, str(name), value);
}

void TweenScript::setProp(vm::Atom object, vm::String* name, vm::Atom value)
{
    toplevel->setPublicProperty(object, name, value);
}

void TweenScript::setPropNumber(vm::Atom object, vm::String* name, double value)
{
    vm::Invoker::setPublicNumberProperty(toplevel, object, name, value);
}

bool TweenScript::has(vm::Atom object, const char* name)
{
    return toplevel->in(strAtom(name), object) == vm::kTrueAtom;
}

bool TweenScript::hasKey(vm::Atom object, vm::Atom key)
{
    return toplevel->in(key, object) == vm::kTrueAtom;
}

void TweenScript::remove(vm::Atom object, vm::Atom key)
{
    if (vm::VMObject* target = asObject(object))
        target->deleteAtomProperty(key);
}

vm::Atom TweenScript::callMethod(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    return ScriptCalls::call(env, object, name, arguments.begin(), int32_t(arguments.size()));
}

double TweenScript::toNumber(vm::Atom value)
{
    return core->atomToNumber(value);
}

bool TweenScript::truthy(vm::Atom value)
{
    return core->atomToBoolean(value);
}

int32_t TweenScript::toInt(vm::Atom value)
{
    return core->atomToInt32(value);
}

bool TweenScript::isNumber(vm::Atom value)
{
    const uintptr_t kind = vm::atomKind(value);
    return kind == vm::kIntegerTag || kind == vm::kDoubleTag;
}

bool TweenScript::isFunction(vm::Atom value)
{
    vm::VMObject* object = asObject(value);
    return object && object->isFunction();
}

bool TweenScript::looseEquals(vm::Atom a, vm::Atom b)
{
    return core->equals(a, b) == vm::kTrueAtom;
}

vm::Atom TweenScript::num(double value)
{
    return core->doubleToAtom(value);
}

vm::String* TweenScript::str(const char* text)
{
    return core->internStringLatin1(text);
}

vm::Atom TweenScript::strAtom(const char* text)
{
    return str(text)->toAtom();
}

vm::Atom TweenScript::apply(vm::Atom function, vm::Atom parameters)
{
    std::vector<vm::Atom> argv {vm::kNullObjectAtom};
    if (vm::VMObject* list = asArray(parameters))
        for (uint32_t i = 0, n = length(list); i < n; ++i)
            argv.push_back(at(list, i));
    return toplevel->callValue(function, int32_t(argv.size() - 1), argv.data());
}

vm::Atom TweenScript::callFunction(vm::Atom function, std::initializer_list<vm::Atom> arguments)
{
    assert(arguments.size() < kMostArguments);
    std::array<vm::Atom, kMostArguments> argv {vm::kNullObjectAtom};
    std::copy(arguments.begin(), arguments.end(), argv.begin() + 1);
    return toplevel->callValue(function, int32_t(arguments.size()), argv.data());
}

double TweenScript::callNumbers(vm::Atom function, double a, double b, double c, double d)
{
    vm::VMObject* object = asObject(function);
    if (object && object->functionCallEnv() && static_cast<vm::FunctionObject*>(object)->callsItsEnvironment()) {
        // What the function's call does, without the atoms.
        auto* closure = static_cast<vm::FunctionObject*>(object);
        vm::MethodEnv* callEnv = closure->callEnv();
        uint64_t receiver = 0;
        if (vm::Invoker::NumberQuadBody body = vm::Invoker::numberQuadBody(callEnv, closure->receiverFor(vm::kNullObjectAtom), receiver))
            return body(receiver, a, b, c, d, callEnv);
    }
    return toNumber(callFunction(function, {num(a), num(b), num(c), num(d)}));
}

vm::VMObject* TweenScript::newObject()
{
    return vm::aotNewObject(&frame, 0, nullptr);
}

vm::VMObject* TweenScript::newArray(std::initializer_list<vm::Atom> values)
{
    return vm::aotNewArray(&frame, int32_t(values.size()), values.begin());
}

vm::Atom TweenScript::gameClass(uint32_t name)
{
    return ScriptCalls::gameClass(frame, name);
}

vm::Atom TweenScript::definition(const char* qualifiedName)
{
    auto* player = static_cast<player::PlayerToplevel*>(toplevel);
    return player->resolveDefinition(player->movieDomainEnv(), str(qualifiedName));
}

vm::Atom TweenScript::construct(vm::Atom type, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {type};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return vm::aotConstructValue(&frame, type, int32_t(argv.size()), argv.data());
}

vm::VMObject* TweenScript::asArray(vm::Atom value)
{
    vm::VMObject* object = asObject(value);
    return object && object->asArray() ? object : nullptr;
}

uint32_t TweenScript::length(vm::VMObject* array)
{
    return array->getLengthProperty();
}

vm::Atom TweenScript::at(vm::VMObject* array, uint32_t index)
{
    return array->getUintProperty(index);
}

void TweenScript::setAt(vm::VMObject* array, uint32_t index, vm::Atom value)
{
    array->setUintProperty(index, value);
}

void TweenScript::push(vm::VMObject* array, vm::Atom value)
{
    array->asArray()->push(&value, 1);
}

void TweenScript::removeAt(vm::VMObject* array, uint32_t index)
{
    array->asArray()->removeAt(int32_t(index));
}

bool TweenScript::instanceOf(vm::Atom value, vm::Atom type)
{
    return !vm::atomIsNullOrUndefined(value) && toplevel->instanceOf(value, type) == vm::kTrueAtom;
}

int32_t TweenScript::nextIndex(vm::Atom object, int32_t index)
{
    vm::VMObject* target = asObject(object);
    return target ? target->nextNameIndex(index) : 0;
}

vm::Atom TweenScript::nameAt(vm::Atom object, int32_t index)
{
    return asObject(object)->nextName(index);
}

} // namespace game
