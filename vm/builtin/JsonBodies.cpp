// JSON: argument checks, the indentation unit and the property list of stringify, and the walk
// that applies a reviver to a parse result. The text format itself is vm/json's.

#include "BuiltinBlock.h"
#include "BuiltinJsonBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/json/JSONClass.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace vm::builtinJson {

namespace {

using ClassId = BuiltinBlock::ClassId;

constexpr int32_t kSyntaxErrorClass = 23;
constexpr int32_t kInvalidJsonInput = 1132;
constexpr int32_t kBadReplacer = 1131;
constexpr int32_t kMaxGap = 10;

uint32_t slotNamed(VMObject* object, const char* name)
{
    String* text = object->core()->internConstantString(name);
    return TraitsBindings::idOf(object->traits()->getBindings()->findByName(text));
}

// The environment of a method of the receiver's class, as compiled code binds it by its slot.
MethodEnv* methodNamed(VMObject* receiver, const char* name)
{
    String* text = receiver->core()->internConstantString(name);
    return receiver->vtable()->methodAt(TraitsBindings::idOf(receiver->traits()->getBindings()->findByName(text)));
}

bool isNumber(Atom atom)
{
    return atomKind(atom) == kIntegerTag || atomKind(atom) == kDoubleTag;
}

// The indentation unit: at most ten characters of a String, or that many spaces for a Number.
String* gapOf(MethodFrame* frame, Atom space)
{
    VMCore* core = aotToplevelOf(frame)->core();
    if (atomKind(space) == kStringTag && !atomIsNull(space)) {
        auto* text = static_cast<String*>(atomPointer(space));
        return text->length() > kMaxGap ? text->substring(0, kMaxGap) : text;
    }
    if (!isNumber(space))
        return core->emptyString();
    double count = std::floor(aotToNumber(frame, space));
    int32_t length = std::isnan(count) || count < 0 ? 0 : count > kMaxGap ? kMaxGap : int32_t(count);
    return core->newStringLatin1("          ", length);
}

} // namespace

Atom Bodies::Json_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, ClassId::JSON, {object});
    BuiltinScript::defineClass(&frame, env, self, ClassId::Walker, {object});
    return kUndefinedAtom;
}

// --- JSON ---

Atom Bodies::JSON_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

// qs3ns: the namespace in which the writer looks for toJSON first.
Atom Bodies::JSON_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMObject* mainGlobal = env->toplevel()->mainScriptEnv()->global();
    self->coerceAndSetSlot(slotNamed(self, "qs3ns"), mainGlobal->getSlotAtom(slotNamed(mainGlobal, "QS3")));
    return kUndefinedAtom;
}

Atom Bodies::JSON_static_parse(VMObject* self, String* text, VMObject* reviver, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    if (!text)
        toplevel->throwError(kSyntaxErrorClass, kInvalidJsonInput);
    Atom result = static_cast<JSONClass*>(self)->parseCore(text);
    if (!reviver)
        return result;
    Atom pair[2] = {env->core()->emptyString()->toAtom(), result};
    VMObject* root = aotNewObject(&frame, 1, pair);
    Atom walkerArgs[2] = {kNullObjectAtom, reviver->toAtom()};
    VMObject* walker = objectOrNull(toplevel->getClass(ClassId::Walker)->construct(1, walkerArgs));
    Atom revived = Walker_walk(walker, root->toAtom(), env->core()->emptyString(), methodNamed(walker, "walk"));
    return revived == kUndefinedAtom ? kNullObjectAtom : revived;
}

String* Bodies::JSON_static_stringify(VMObject* self, Atom value, Atom replacer, Atom space, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    VMObject* replacerObject = objectOrNull(replacer);
    bool isFunction = replacerObject && replacerObject->isFunction();
    ArrayObject* replacerArray = ArrayObject::fromAtom(replacer);
    // Strict equality with null: an explicit undefined is refused too.
    if (!atomIsNull(replacer) && !isFunction && !replacerArray)
        toplevel->throwTypeError(kBadReplacer);
    String* gap = gapOf(&frame, space);
    auto* json = static_cast<JSONClass*>(self);
    if (replacerArray) {
        VMObject* list = JSON_static_computePropertyList(self, replacerArray, methodNamed(self, "computePropertyList"));
        return json->stringifySpecializedToString(value, list, nullptr, gap);
    }
    return json->stringifySpecializedToString(value, nullptr, isFunction ? replacerObject : nullptr, gap);
}

// The unique String and Number names of the replacer in order of first appearance; holes and
// other elements are left out.
VMObject* Bodies::JSON_static_computePropertyList(VMObject*, VMObject* r, MethodEnv* env)
{
    AotFrame frame(env);
    if (!r)
        aotThrowNullPointer(env);
    VMCore* core = env->core();
    ArrayObject* result = aotNewArray(&frame, 0, nullptr);
    VMObject* seen = aotNewObject(&frame, 0, nullptr);
    uint32_t length = r->getLengthProperty();
    for (uint32_t i = 0; i < length; ++i) {
        if (!r->hasUintProperty(i))
            continue;
        Atom item = r->getUintProperty(i);
        String* name;
        if (atomKind(item) == kStringTag && !atomIsNull(item))
            name = static_cast<String*>(atomPointer(item));
        else if (isNumber(item))
            name = core->atomToString(item);
        else
            continue;
        Atom key = core->internString(name)->toAtom();
        if (seen->hasAtomProperty(key))
            continue;
        seen->setAtomProperty(key, kTrueAtom);
        Atom nameAtom = name->toAtom();
        result->push(&nameAtom, 1);
    }
    return result;
}

// --- Walker ---

Atom Bodies::Walker_construct(VMObject* self, VMObject* reviver, MethodEnv* env)
{
    AotFrame frame(env);
    self->coerceAndSetSlot(slotNamed(self, "reviver"), reviver ? reviver->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

Atom Bodies::Walker_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

// Revives the members of holder[name] first, then the value itself.
Atom Bodies::Walker_walk(VMObject* self, Atom holder, String* name, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    Atom value = toplevel->getPublicProperty(holder, name);
    if (value == kUndefinedAtom)
        value = kNullObjectAtom;
    if (ArrayObject* array = ArrayObject::fromAtom(value)) {
        uint32_t length = array->getLength();
        for (uint32_t i = 0; i < length; ++i) {
            Atom revived = Walker_walk(self, value, core->uintToString(i), env);
            if (revived == kUndefinedAtom)
                array->delUintProperty(i);
            else
                array->setUintProperty(i, revived);
        }
    } else if (VMObject* object = objectOrNull(value)) {
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            Atom key = object->nextName(index);
            if (!object->hasAtomProperty(key))
                break;
            Atom revived = Walker_walk(self, value, core->atomToString(key), env);
            if (revived == kUndefinedAtom)
                object->deleteAtomProperty(key);
            else
                object->setAtomProperty(key, revived);
        }
    }
    Atom reviver = self->getSlotAtom(slotNamed(self, "reviver"));
    Atom args[3] = {holder, name->toAtom(), value};
    return aotCallValue(&frame, reviver, 3, args);
}

} // namespace vm::builtinJson
