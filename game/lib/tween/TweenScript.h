#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/AotInterface.h"

#include <cstdint>
#include <initializer_list>

namespace vm {
class MethodEnv;
class String;
class Toplevel;
class VMCore;
class VMObject;
}

namespace game {

// A member of a tween class found by name in any namespace once: a field keeps its slot and its
// place in the object, and a method its dispatch id, in every subclass, and the block is the same
// in every run.
struct TweenMember {
    const char* name;
    uint32_t id = UINT32_MAX;
    uint32_t position = UINT32_MAX;
    uint32_t of(vm::VMObject* object);
    // A field's storage word: its offset in the object and its kind.
    uint32_t placeIn(vm::VMObject* object);
};

// What the tweening library's bodies do to script values: fields by slot, public properties by
// name, calls, conversions and new objects. One lives on the stack of each body as its frame.
class TweenScript {
public:
    explicit TweenScript(vm::MethodEnv* env);

    vm::MethodEnv* env;
    vm::AotFrame frame;
    vm::VMCore* core;
    vm::Toplevel* toplevel;

    // Fields.
    vm::Atom get(vm::VMObject* object, TweenMember& field);
    double number(vm::VMObject* object, TweenMember& field);
    bool flag(vm::VMObject* object, TweenMember& field);
    int32_t integer(vm::VMObject* object, TweenMember& field);
    vm::VMObject* object(vm::VMObject* object, TweenMember& field);
    void set(vm::VMObject* object, TweenMember& field, vm::Atom value);
    void setNumber(vm::VMObject* object, TweenMember& field, double value);
    void setFlag(vm::VMObject* object, TweenMember& field, bool value);
    void setObject(vm::VMObject* object, TweenMember& field, vm::VMObject* value);
    // A method of the object's class by dispatch id, the receiver first.
    vm::Atom call(vm::VMObject* object, TweenMember& method, std::initializer_list<vm::Atom> arguments);
    // A render (a method taking a time and two switches) of the object's class: a compiled body is
    // called the way compiled code calls it, the time unboxed.
    void render(vm::VMObject* object, TweenMember& method, double time, bool a, bool b);

    // Public and dynamic properties.
    vm::Atom prop(vm::Atom object, const char* name);
    vm::Atom prop(vm::Atom object, vm::String* name);
    void setProp(vm::Atom object, const char* name, vm::Atom value);
    void setProp(vm::Atom object, vm::String* name, vm::Atom value);
    // A Number reaches a setter that declares one unboxed.
    void setPropNumber(vm::Atom object, vm::String* name, double value);
    bool has(vm::Atom object, const char* name);
    bool hasKey(vm::Atom object, vm::Atom key);
    void remove(vm::Atom object, vm::Atom key);
    vm::Atom callMethod(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments);
    // The keys of an object's enumerable dynamic properties, in its order.
    template <typename Visit>
    void forEachKey(vm::Atom object, Visit visit);

    // Conversions and values.
    double toNumber(vm::Atom value);
    bool truthy(vm::Atom value);
    int32_t toInt(vm::Atom value);
    bool isNumber(vm::Atom value);
    bool isFunction(vm::Atom value);
    bool looseEquals(vm::Atom a, vm::Atom b);
    vm::Atom num(double value);
    vm::Atom boolean(bool value) { return value ? vm::kTrueAtom : vm::kFalseAtom; }
    vm::String* str(const char* text);
    vm::Atom strAtom(const char* text);

    // Calls a function with a null receiver and the elements of an Array (or none) as arguments.
    vm::Atom apply(vm::Atom function, vm::Atom parameters);
    vm::Atom callFunction(vm::Atom function, std::initializer_list<vm::Atom> arguments);
    // A function of four Numbers whose result is used as a Number (an ease): a compiled body of that
    // shape is called the way compiled code calls it, with nothing boxed.
    double callNumbers(vm::Atom function, double a, double b, double c, double d);

    // New objects.
    vm::VMObject* newObject();
    vm::VMObject* newArray(std::initializer_list<vm::Atom> values = {});
    vm::Atom gameClass(uint32_t name);
    // A definition of the movie's domain by its qualified name ("skellan.utils.Dictionary").
    vm::Atom definition(const char* qualifiedName);
    vm::Atom construct(vm::Atom type, std::initializer_list<vm::Atom> arguments);
    // The Array behind a value, or null.
    static vm::VMObject* asArray(vm::Atom value);
    uint32_t length(vm::VMObject* array);
    vm::Atom at(vm::VMObject* array, uint32_t index);
    void setAt(vm::VMObject* array, uint32_t index, vm::Atom value);
    void push(vm::VMObject* array, vm::Atom value);
    void removeAt(vm::VMObject* array, uint32_t index);
    bool instanceOf(vm::Atom value, vm::Atom type);

private:
    int32_t nextIndex(vm::Atom object, int32_t index);
    vm::Atom nameAt(vm::Atom object, int32_t index);
};

template <typename Visit>
void TweenScript::forEachKey(vm::Atom object, Visit visit)
{
    for (int32_t index = nextIndex(object, 0); index > 0; index = nextIndex(object, index))
        visit(nameAt(object, index));
}

inline vm::VMObject* asObject(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag ? static_cast<vm::VMObject*>(vm::atomPointer(value)) : nullptr;
}

} // namespace game
