#include "api/natives/system/PlayOptions.h"

#include "player/core/script/LegacyCycleTable.h"
#include "player/core/script/PlayerToplevel.h"

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/Traits.h"

#include <string>

namespace api {

namespace {

legacy::ScriptAtom nameOf(legacy::LegacyContext& context, vm::String* name)
{
    vm::Utf16Buffer units(name);
    return context.internName(std::u16string_view(units.units(), size_t(units.length())));
}

} // namespace

legacy::ScriptAtom PlayOptions::toLegacyObject(player::PlayerToplevel* toplevel, vm::Atom value,
                                               legacy::LegacyContext& context)
{
    if (vm::atomIsNullOrUndefined(value))
        return legacy::ScriptAtom::null();
    if (vm::atomKind(value) != vm::kObjectTag)
        return legacy::ScriptAtom::undefined();
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    player::LegacyCycleTable cycles;
    legacy::ScriptObject* options = context.newObject();
    const legacy::ScriptAtom result = legacy::LegacyContext::objectAtom(options);
    cycles.record(object, result);

    // Declared public variables, the class's own first; accessors and constants are not copied.
    for (vm::Traits* traits = object->traits(); traits; traits = traits->base()) {
        const uint8_t* position = traits->traitListPosition();
        if (!position || !traits->pool())
            continue;
        const uint32_t count = vm::TraitEntry::readU32(position);
        for (uint32_t i = 0; i < count; ++i) {
            vm::TraitEntry entry;
            vm::TraitEntry::read(position, entry);
            if (entry.kind() != vm::TraitEntry::kSlot)
                continue;
            vm::Multiname name;
            traits->pool()->decodeMultinameAt(entry.nameIndex, name);
            const vm::Namespace* ns = name.singleNamespace();
            if (!ns || ns->kind() != vm::Namespace::kPublic)
                continue;
            const vm::Atom member = toplevel->getProperty(value, &name, object->vtable());
            options->setMember(nameOf(context, name.name), toplevel->scriptToLegacyValue(member, &cycles, context));
        }
    }
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        vm::String* name = toplevel->core()->atomToString(object->nextName(index));
        options->setMember(nameOf(context, name), toplevel->scriptToLegacyValue(object->nextValue(index), &cycles, context));
    }
    return result;
}

} // namespace api
