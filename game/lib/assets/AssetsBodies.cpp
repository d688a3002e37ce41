// The asset framework's bodies: unique names for new bitmaps, and the bitmap asset's plain path
// (no layout-features class exists in this program).
#include "GameAssetsBodies.h"
#include "GameBlock.h"

#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <string>

namespace game::gameAssets {

namespace {

// The text after the first "::", or all of it.
std::string unqualified(const std::string& name)
{
    const size_t separator = name.find("::");
    return separator == std::string::npos ? name : name.substr(separator + 2);
}

std::string classNameOf(vm::MethodEnv* env, vm::Atom object)
{
    if (vm::atomKind(object) != vm::kObjectTag || vm::atomIsNull(object))
        return ScriptCalls::text(env, object);
    vm::String* name = static_cast<vm::VMObject*>(vm::atomPointer(object))->traits()->name();
    return name ? ScriptCalls::text(env, name->toAtom()) : std::string();
}

double bitmapSide(vm::MethodEnv* env, vm::VMObject* self, const char* side)
{
    const vm::Atom pixels = ScriptCalls::member(env, self->toAtom(), "bitmapData");
    return vm::atomIsNullOrUndefined(pixels) ? 0 : env->core()->atomToNumber(ScriptCalls::member(env, pixels, side));
}

} // namespace

vm::String* Bodies::NameUtil_static_createUniqueName(vm::VMObject* self, vm::Atom object, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!vm::aotToBoolean(&frame, object))
        return nullptr;
    std::string name = unqualified(classNameOf(env, object));
    if (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name += "_";
    const uint32_t slot = ScriptCalls::slotNamed(self, "counter");
    const int32_t counter = vm::aotToInt32(&frame, self->getSlotAtom(slot));
    self->coerceAndSetSlot(slot, vm::integerAtom(counter + 1));
    return env->core()->atomToString(ScriptCalls::stringAtom(env, name + std::to_string(counter)));
}

vm::String* Bodies::NameUtil_static_getUnqualifiedClassName(vm::VMObject*, vm::Atom object, vm::MethodEnv* env)
{
    const bool isText = vm::atomKind(object) == vm::kStringTag;
    const std::string name = isText ? ScriptCalls::text(env, object) : classNameOf(env, object);
    return env->core()->atomToString(ScriptCalls::stringAtom(env, unqualified(name)));
}

vm::String* Bodies::NameUtil_static_displayObjectToString(vm::VMObject*, vm::VMObject* displayObject, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    std::string path;
    bool added = false;
    // Outermost last: each object above puts its name in front. The stage's own child ends the
    // walk unnamed, as does the top of a chain off the stage.
    for (vm::Atom object = displayObject ? displayObject->toAtom() : vm::kNullObjectAtom; !vm::atomIsNullOrUndefined(object);
         object = ScriptCalls::member(env, object, "parent")) {
        const vm::Atom parent = ScriptCalls::member(env, object, "parent");
        const vm::Atom stage = ScriptCalls::member(env, object, "stage");
        if (!vm::atomIsNullOrUndefined(parent) && !vm::atomIsNullOrUndefined(stage) && parent == stage)
            break;
        const vm::Atom idKey = core->internConstantString("id")->toAtom();
        vm::Atom label = vm::kUndefinedAtom;
        if (env->toplevel()->in(idKey, object) == vm::kTrueAtom)
            label = ScriptCalls::member(env, object, "id");
        if (!vm::aotToBoolean(&frame, label))
            label = ScriptCalls::member(env, object, "name");
        const std::string text = ScriptCalls::text(env, label);
        path = added ? text + "." + path : text;
        added = true;
    }
    return added ? env->core()->atomToString(ScriptCalls::stringAtom(env, path)) : nullptr;
}

vm::String* Bodies::SinewryBitmap_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom text =
        ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::NameUtil), "displayObjectToString", {self->toAtom()});
    return vm::atomIsNullOrUndefined(text) ? nullptr : env->core()->atomToString(text);
}

vm::Atom Bodies::SinewryBitmap_construct(vm::VMObject* self, vm::VMObject* bitmapData, vm::String* pixelSnapping, int32_t smoothing,
                                         vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom values[4] = {self->toAtom(), bitmapData ? bitmapData->toAtom() : vm::kNullObjectAtom, pixelSnapping ? pixelSnapping->toAtom() : vm::kNullObjectAtom,
                          smoothing ? vm::kTrueAtom : vm::kFalseAtom};
    env->vtable()->base()->init()->invoke(3, values);
    const vm::Atom naming = ScriptCalls::gameClass(frame, GameBlock::ClassName::NameUtil);
    // An Error while naming leaves the bitmap the name it has.
    vm::VMCore* core = env->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        ScriptCalls::setMember(env, self->toAtom(), "name", ScriptCalls::call(env, naming, "createUniqueName", {self->toAtom()}));
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* thrown = core->currentException;
        if (!env->toplevel()->atomIsType(thrown->value, env->toplevel()->getClass(vm::kClassError)->instanceTraits()))
            core->throwException(thrown);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapAsset_construct(vm::VMObject* self, vm::VMObject* bitmapData, vm::String* pixelSnapping, int32_t smoothing,
                                       vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[4] = {self->toAtom(), bitmapData ? bitmapData->toAtom() : vm::kNullObjectAtom, pixelSnapping ? pixelSnapping->toAtom() : vm::kNullObjectAtom,
                          smoothing ? vm::kTrueAtom : vm::kFalseAtom};
    env->vtable()->base()->init()->invoke(3, values);
    // The framework's version class is not part of this program: no "added" listener is needed.
    return vm::kUndefinedAtom;
}

double Bodies::BitmapAsset_get_measuredWidth(vm::VMObject* self, vm::MethodEnv* env)
{
    return bitmapSide(env, self, "width");
}

double Bodies::BitmapAsset_get_measuredHeight(vm::VMObject* self, vm::MethodEnv* env)
{
    return bitmapSide(env, self, "height");
}

vm::Atom Bodies::BitmapAsset_move(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    ScriptCalls::setMember(env, self->toAtom(), "x", vm::aotDoubleToAtom(env->core(), x));
    ScriptCalls::setMember(env, self->toAtom(), "y", vm::aotDoubleToAtom(env->core(), y));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapAsset_setActualSize(vm::VMObject* self, double newWidth, double newHeight, vm::MethodEnv* env)
{
    ScriptCalls::setMember(env, self->toAtom(), "width", vm::aotDoubleToAtom(env->core(), newWidth));
    ScriptCalls::setMember(env, self->toAtom(), "height", vm::aotDoubleToAtom(env->core(), newHeight));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::BitmapAsset_get_layoutDirection(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom value = self->getSlotAtom(ScriptCalls::slotNamed(self, "_layoutDirection"));
    return vm::atomIsNullOrUndefined(value) ? nullptr : env->core()->atomToString(value);
}

vm::Atom Bodies::BitmapAsset_set_layoutDirection(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    const uint32_t slot = ScriptCalls::slotNamed(self, "_layoutDirection");
    const vm::Atom next = value ? value->toAtom() : vm::kNullObjectAtom;
    const vm::Atom current = self->getSlotAtom(slot);
    if (current == next || (!vm::atomIsNullOrUndefined(current) && value && ScriptCalls::text(env, current) == ScriptCalls::text(env, next)))
        return vm::kUndefinedAtom;
    self->coerceAndSetSlot(slot, next);
    ScriptCalls::call(env, self->toAtom(), "invalidateLayoutDirection", {});
    return vm::kUndefinedAtom;
}

} // namespace game::gameAssets
