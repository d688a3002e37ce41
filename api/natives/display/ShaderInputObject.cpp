#include "api/natives/display/ShaderInputObject.h"

#include "api/natives/display/BitmapDataObject.h"

#include "vm/core/AtomBarriers.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kNotAnInput = 2004;

} // namespace

ShaderInputObject::ShaderInputObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderInputObject::~ShaderInputObject()
{
    vm::atomClearRC(&input_);
}

ShaderInputObject* ShaderInputObject::make(vm::VMObject* self, int32_t channels, int32_t index)
{
    vm::ClassClosure* inputs = static_cast<player::PlayerToplevel*>(self->toplevel())->playerClass(kClassId);
    vm::Atom argv[1] = {inputs->toAtom()};
    auto* made = static_cast<ShaderInputObject*>(vm::atomPointer(inputs->construct(0, argv)));
    made->channels_ = channels;
    made->index_ = index;
    return made;
}

ShaderInputObject* ShaderInputObject::fromAtom(vm::VMObject* self, vm::Atom value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(self->toplevel());
    if (vm::atomIsNullOrUndefined(value) || !toplevel->atomIsType(value, toplevel->playerClassTraits(kClassId)))
        return nullptr;
    return static_cast<ShaderInputObject*>(vm::atomPointer(value));
}

void ShaderInputObject::setInput(vm::Atom value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    const vm::Atom atom = value;
    const bool accepted = !vm::atomIsNullOrUndefined(value) && (toplevel->atomIsType(atom, toplevel->playerClassTraits(BitmapDataObject::kClassId)) ||
                                    toplevel->atomIsType(atom, toplevel->getClass(vm::kClassByteArray)->instanceTraits()) ||
                                    toplevel->atomIsType(atom, toplevel->getClass(vm::kClassVectorDouble)->instanceTraits()));
    if (!accepted)
        toplevel->throwArgumentError(kNotAnInput);
    vm::atomWriteBarrierRC(collector(), this, &input_, value);
}

} // namespace api
