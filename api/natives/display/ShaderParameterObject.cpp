#include "api/natives/display/ShaderParameterObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

const char* const typeNames[ShaderParameterObject::typeCount] = {
    "float", "float2", "float3", "float4", "int", "int2", "int3", "int4",
    "bool", "bool2", "bool3", "bool4", "matrix2x2", "matrix3x3", "matrix4x4",
};

} // namespace

ShaderParameterObject::ShaderParameterObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderParameterObject::~ShaderParameterObject()
{
    gc::RCObject::clearSlot(&value_);
}

ShaderParameterObject* ShaderParameterObject::make(vm::VMObject* self, int32_t type, int32_t index)
{
    vm::ClassClosure* parameters = static_cast<player::PlayerToplevel*>(self->toplevel())->playerClass(kClassId);
    vm::Atom argv[1] = {parameters->toAtom()};
    auto* made = static_cast<ShaderParameterObject*>(vm::atomPointer(parameters->construct(0, argv)));
    made->type_ = type >= 0 && type < typeCount ? type : 0;
    made->index_ = index;
    return made;
}

ShaderParameterObject* ShaderParameterObject::fromAtom(vm::VMObject* self, vm::Atom value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(self->toplevel());
    if (vm::atomIsNullOrUndefined(value) || !toplevel->atomIsType(value, toplevel->playerClassTraits(kClassId)))
        return nullptr;
    return static_cast<ShaderParameterObject*>(vm::atomPointer(value));
}

void ShaderParameterObject::setValue(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &value_, value);
}

vm::String* ShaderParameterObject::type()
{
    return core()->internConstantString(typeNames[type_]);
}

} // namespace api
