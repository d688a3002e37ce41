#include "api/natives/system/SystemClass.h"

#include "api/natives/system/IMEClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "platform/host/core/ProcessExit.h"
#include "platform/host/darwin/PrivateMemory.h"
#include "platform/host/darwin/Sysctl.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLObject.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>

namespace api {

namespace {

constexpr double kPageBytes = 4096;
constexpr int32_t kExitNotAllowed = 2018;
constexpr int32_t kUserActionRequired = 2176;

player::PlayerToplevel* playerToplevelOf(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

player::CorePlayer& playerOf(vm::VMObject* object)
{
    return static_cast<player::PlayerQvmCore*>(object->core())->player();
}

} // namespace

SystemClass::SystemClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

SystemClass::~SystemClass()
{
    gc::RCObject::clearSlot(&ime_);
}

vm::ClassClosure* SystemClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SystemClass>(classVTable);
}

vm::VMObject* SystemClass::get_ime()
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!toplevel->isPrimordialPlayer())
        return nullptr;
    if (!ime_) {
        vm::ClassClosure* imeClass = toplevel->getClassByName(toplevel->movieDomainEnv(), core()->internConstantString("skellan.system.IME"));
        // Made past the class's refusing creator: only System hands out the IME object.
        vm::Atom argv[1] = {imeClass->toAtom()};
        const vm::Atom made = imeClass->constructWith(IMEClass::createInstance, 0, argv);
        gc::GC::writeBarrierRC(collector(), this, &ime_, static_cast<vm::VMObject*>(vm::atomPointer(made)));
    }
    return ime_;
}

void SystemClass::setClipboard(vm::String* text)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!toplevel->isPrimordialPlayer())
        return;
    toplevel->checkNullArgument(text, "text");
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || !services->isPrivilegedContext(toplevel->currentSecurityContext()))
        toplevel->throwError(vm::kClassIllegalOperationError, kUserActionRequired);
    // The device's clipboard operations are empty: the system pasteboard does not change.
}

double SystemClass::get_totalMemoryNumber()
{
    return double(gc::GCHeap::instance()->allocatedPages()) * kPageBytes;
}

double SystemClass::get_freeMemory()
{
    const gc::GCHeap& heap = *gc::GCHeap::instance();
    return double(heap.totalWithExternal() - heap.allocatedPages()) * kPageBytes;
}

double SystemClass::get_privateMemory()
{
    return double(platform::darwin::privateResidentBytes() / uint64_t(kPageBytes)) * kPageBytes;
}

double SystemClass::get_processCPUUsage()
{
    if (!playerOf(this).isRootFromVendorDomain())
        return 0;
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    int32_t processors = 1;
    platform::darwin::sysctlInt("hw.ncpu", processors);
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return seconds / double(processors > 0 ? processors : 1);
}

bool SystemClass::get_useCodePage()
{
    return playerOf(this).useCodePage;
}

void SystemClass::set_useCodePage(bool value)
{
    playerOf(this).useCodePage = value;
}

vm::String* SystemClass::get_vmVersion()
{
    return core()->internConstantString("2.1 sec ravel");
}

void SystemClass::pause()
{
    if (core()->debugger)
        playerOf(this).pause();
}

void SystemClass::resume()
{
    if (core()->debugger)
        playerOf(this).resume();
}

void SystemClass::gc()
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    player::PlayerSystemServices* services = toplevel->systemServices();
    const int32_t sandbox = services ? services->sandboxType(toplevel->currentSecurityContext()) : -1;
    // Only a debugger, the application sandbox and runtime-privileged code may ask.
    if (core()->debugger || sandbox == player::PlayerSystemServices::kApplication
        || sandbox == player::PlayerSystemServices::kRuntime)
        collector()->requestCollection();
}

void SystemClass::exit(uint32_t code)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!toplevel->isPrimordialPlayer())
        toplevel->terminateWorker();
    if (!std::getenv("SKELLAN_ENABLE_EXIT"))
        toplevel->throwError(vm::kClassSecurityError, kExitNotAllowed);
    if (player::PlayerSystemServices* services = toplevel->systemServices()) {
        services->flushSharedObjects();
        services->closeDatabases();
    }
    platform::host::exitProcess(int(code));
}

void SystemClass::pauseForGCIfCollectionImminent(double imminence)
{
    collector()->collectIfImminent(std::isnan(imminence) ? 0.75 : imminence);
}

void SystemClass::disposeXML(vm::VMObject* node)
{
    if (node)
        static_cast<vm::XMLObject*>(node)->dispose();
}

} // namespace api
