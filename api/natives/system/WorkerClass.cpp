#include "api/natives/system/WorkerClass.h"

#include "api/natives/system/PlatformFactory.h"
#include "api/natives/system/WorkerSupport.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

WorkerClass::WorkerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* WorkerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(WorkerClass), classVTable->traits());
    return ::new (memory) WorkerClass(classVTable);
}

bool WorkerClass::get_isSupported()
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    return PlatformFactory::of(player).makeWorkerSupport(player)->isSupported();
}

} // namespace api
