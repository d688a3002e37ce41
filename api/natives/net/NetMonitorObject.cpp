#include "api/natives/net/NetMonitorObject.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/GCList.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VectorClass.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

// Pinned in the player API block's class-id table.
constexpr int32_t kNetStreamClassId = 412;

} // namespace

NetMonitorObject::NetMonitorObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

void NetMonitorObject::ctor()
{
    playerCore()->addNetMonitor(this);
}

vm::TypedVectorObject* NetMonitorObject::listStreams()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerQvmCore* core = playerCore();
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    vm::ClassClosure* streamClass = toplevel->playerClass(kNetStreamClassId);
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    if (!streamClass || !vectors)
        return nullptr;
    vm::TypedVectorObject* streams = vectors->newVectorOf(streamClass, 0);
    if (!streams)
        return nullptr;
    // Held strongly for the walk: appending can collect.
    vm::GCList<vm::VMObject> live(collector(), core->netStreams().length());
    for (uint32_t i = 0; i < core->netStreams().length(); ++i)
        if (vm::VMObject* stream = core->netStreams().get(i))
            live.add(stream);
    player::PlayerSystemServices* services = toplevel->systemServices();
    uint32_t count = 0;
    for (uint32_t i = 0; i < live.length(); ++i) {
        auto* stream = static_cast<EventDispatcherObject*>(live.get(i));
        if (services && services->canAccess(caller, stream->getCreatorSecurityContext()))
            streams->setUintProperty(count++, stream->toAtom());
    }
    return streams;
}

} // namespace api
