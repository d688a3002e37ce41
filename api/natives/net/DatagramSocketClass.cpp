#include "api/natives/net/DatagramSocketClass.h"

#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/net/DatagramSocketBackend.h"
#include "api/natives/net/DatagramSocketObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

player::CorePlayer& playerOf(vm::ClassClosure* classObject)
{
    return static_cast<player::PlayerToplevel*>(classObject->toplevel())->playerCore()->player();
}

} // namespace

DatagramSocketClass::DatagramSocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

DatagramSocketClass::~DatagramSocketClass() = default;

vm::ClassClosure* DatagramSocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<DatagramSocketClass>(classVTable);
}

vm::VMObject* DatagramSocketClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(DatagramSocketObject), vtable->traits());
    auto* socket = ::new (memory) DatagramSocketObject(vtable, classObject->prototype());
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return socket;
}

bool DatagramSocketClass::get_isSupported()
{
    player::CorePlayer& player = playerOf(this);
    if (!probe_)
        probe_ = PlatformFactory::of(player).makeDatagramSocket(nullptr);
    return probe_->isSupported(player);
}

} // namespace api
