#include "api/natives/filters/BitmapFilterObject.h"

#include "api/natives/filters/FilterClassIds.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/PlayerFilter.h"

#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"


namespace api {

BitmapFilterObject::BitmapFilterObject(vm::VTable* vtable, vm::VMObject* delegate, std::unique_ptr<render::PlayerFilter> filter)
    : vm::VMObject(vtable, delegate), filter_(std::move(filter))
{
}

BitmapFilterObject::~BitmapFilterObject() = default;

player::PlayerToplevel* BitmapFilterObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

uint32_t BitmapFilterObject::withAlpha(uint32_t word, double alpha)
{
    uint32_t byte = 0;
    if (alpha > 1)
        byte = 255;
    else if (alpha > 0)
        byte = uint32_t(alpha * 255);
    return (word & 0xFFFFFFu) | byte << 24;
}

void BitmapFilterObject::copyEngineFilter(const render::PlayerFilter& source)
{
    filter_ = source.clone();
}

vm::VMObject* BitmapFilterObject::fromEngineFilter(player::PlayerToplevel* toplevel, const render::PlayerFilter& filter)
{
    vm::ClassClosure* type = toplevel->playerClass(filterClassId(filter.kind()));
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
    vm::Traits* base = toplevel->playerClassTraits(FilterClassIds::BitmapFilter);
    return base && object->traits()->isSubtypeOf(base) ? static_cast<BitmapFilterObject*>(object) : nullptr;
}

} // namespace api
