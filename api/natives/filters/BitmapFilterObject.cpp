#include "api/natives/filters/BitmapFilterObject.h"

#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/PlayerFilter.h"

#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"


namespace api {

namespace {

const player::PlayerClassIds* filterClassIds(player::PlayerToplevel* toplevel)
{
    const player::PlayerApiBlock* block = static_cast<player::PlayerQvmCore*>(toplevel->core())->playerApiBlock();
    return block ? &block->classIds : nullptr;
}

// The script class of an engine filter kind.
int32_t filterClassId(const player::PlayerClassIds& ids, int32_t engineKind)
{
    switch (engineKind) {
    case render::PlayerFilter::DropShadow: return ids.dropShadowFilter;
    case render::PlayerFilter::Blur: return ids.blurFilter;
    case render::PlayerFilter::Glow: return ids.glowFilter;
    case render::PlayerFilter::Bevel: return ids.bevelFilter;
    case render::PlayerFilter::GradientGlow: return ids.gradientGlowFilter;
    case render::PlayerFilter::Convolution: return ids.convolutionFilter;
    case render::PlayerFilter::ColorMatrix: return ids.colorMatrixFilter;
    case render::PlayerFilter::GradientBevel: return ids.gradientBevelFilter;
    case render::PlayerFilter::DisplacementMap: return ids.displacementMapFilter;
    default: return ids.shaderFilter;
    }
}

} // namespace

BitmapFilterObject::BitmapFilterObject(vm::VTable* vtable, vm::VMObject* delegate, std::unique_ptr<render::PlayerFilter> filter)
    : vm::VMObject(vtable, delegate), filter_(std::move(filter))
{
}

BitmapFilterObject::~BitmapFilterObject() = default;

player::PlayerToplevel* BitmapFilterObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

void BitmapFilterObject::copyEngineFilter(const render::PlayerFilter& source)
{
    filter_ = source.clone();
}

vm::VMObject* BitmapFilterObject::fromEngineFilter(player::PlayerToplevel* toplevel, const render::PlayerFilter& filter)
{
    const player::PlayerClassIds* ids = filterClassIds(toplevel);
    vm::ClassClosure* type = ids && filterClassId(*ids, filter.kind()) >= 0 ? toplevel->playerClass(filterClassId(*ids, filter.kind())) : nullptr;
    if (!type)
        return nullptr;
    vm::Atom argv[1] = {type->toAtom()};
    auto* made = static_cast<BitmapFilterObject*>(vm::atomPointer(type->construct(0, argv)));
    made->copyEngineFilter(filter);
    return made;
}

BitmapFilterObject* BitmapFilterObject::fromAtom(player::PlayerToplevel* toplevel, vm::Atom value)
{
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        return nullptr;
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    const player::PlayerClassIds* ids = filterClassIds(toplevel);
    vm::Traits* base = ids && ids->bitmapFilter >= 0 ? toplevel->playerClassTraits(ids->bitmapFilter) : nullptr;
    return base && object->traits()->isSubtypeOf(base) ? static_cast<BitmapFilterObject*>(object) : nullptr;
}

} // namespace api
