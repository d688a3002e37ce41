#include "api/natives/display/ShaderParameterObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/shader/ShaderByteCode.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <bit>

namespace api {

using render::ShaderByteCode;

ShaderParameterObject::ShaderParameterObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderParameterObject::~ShaderParameterObject()
{
    gc::RCObject::clearSlot(&value_);
}

ShaderParameterObject* ShaderParameterObject::make(vm::VMObject* self, int32_t type, int32_t index,
                                                   const std::vector<uint32_t>& defaults)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(self->toplevel());
    vm::ClassClosure* parameters = toplevel->playerClass(kClassId);
    vm::Atom argv[1] = {parameters->toAtom()};
    auto* made = static_cast<ShaderParameterObject*>(vm::atomPointer(parameters->construct(0, argv)));
    made->type_ = type;
    made->index_ = index;
    vm::VMCore* core = self->core();
    auto* values = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(uint32_t(defaults.size()));
    for (uint32_t k = 0; k < defaults.size(); ++k) {
        vm::Atom value = vm::kUndefinedAtom;
        switch (ShaderByteCode::valueKind(type)) {
        case ShaderByteCode::ValueKind::Float: value = core->doubleToAtom(std::bit_cast<float>(defaults[k])); break;
        case ShaderByteCode::ValueKind::Int: value = core->intToAtom(int32_t(defaults[k])); break;
        case ShaderByteCode::ValueKind::Bool: value = defaults[k] ? vm::kTrueAtom : vm::kFalseAtom; break;
        }
        values->setUintProperty(k, value);
    }
    made->setValue(values);
    return made;
}

ShaderParameterObject* ShaderParameterObject::fromAtom(vm::VMObject* self, vm::Atom value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(self->toplevel());
    if (vm::atomIsNullOrUndefined(value) || !toplevel->atomIsType(value, toplevel->playerClassTraits(kClassId)))
        return nullptr;
    return static_cast<ShaderParameterObject*>(vm::atomPointer(value));
}

std::vector<uint32_t> ShaderParameterObject::components()
{
    std::vector<uint32_t> out;
    if (!value_)
        return out;
    vm::VMCore* core = this->core();
    const uint32_t count = std::min<uint32_t>(value_->getLengthProperty(), uint32_t(ShaderByteCode::componentCount(type_)));
    for (uint32_t k = 0; k < count; ++k) {
        const vm::Atom element = value_->getUintProperty(k);
        switch (ShaderByteCode::valueKind(type_)) {
        case ShaderByteCode::ValueKind::Float: out.push_back(std::bit_cast<uint32_t>(float(core->atomToNumber(element)))); break;
        case ShaderByteCode::ValueKind::Int: out.push_back(uint32_t(core->atomToInt32(element))); break;
        case ShaderByteCode::ValueKind::Bool: out.push_back(core->atomToBoolean(element) ? 1u : 0u); break;
        }
    }
    return out;
}

void ShaderParameterObject::setValue(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &value_, value);
}

vm::String* ShaderParameterObject::type()
{
    return core()->internConstantString(ShaderByteCode::typeName(type_));
}

} // namespace api
