// The bitmap classes: constructors that hand their arguments to the natives, and BitmapData's
// rectangle.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureBitmapDataBodies.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/BitmapObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureBitmapData {

vm::Atom Bodies::BitmapData_construct(vm::VMObject* self, int32_t width, int32_t height, int32_t transparent,
                                      uint32_t fillColor, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<BitmapDataObject*>(self)->ctor(width, height, transparent != 0, fillColor);
    return vm::kUndefinedAtom;
}

// A new Rectangle on every read.
vm::VMObject* Bodies::BitmapData_get_rect(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* bitmap = static_cast<BitmapDataObject*>(self);
    return static_cast<player::PlayerToplevel*>(env->toplevel())->newRectangle(0, 0, bitmap->width(), bitmap->height());
}

vm::Atom Bodies::Bitmap_construct(vm::VMObject* self, vm::VMObject* bitmapData, vm::String* pixelSnapping, int32_t smoothing,
                                  vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<BitmapObject*>(self)->ctor(bitmapData, pixelSnapping, smoothing != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BitmapData_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = toplevel->playerClass(ClassId::DisplayObject);
    for (uint32_t id : {ClassId::BitmapData, ClassId::JPEGEncoderOptions, ClassId::PNGEncoderOptions, ClassId::JPEGXREncoderOptions})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Bitmap, {object, dispatcher, displayObject});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureBitmapData
