#include "api/natives/globalization/LocaleIDClass.h"

#include "api/natives/globalization/LocaleIDObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/LocaleRecord.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

LocaleIDClass::LocaleIDClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* LocaleIDClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<LocaleIDClass>(classVTable);
}

vm::VMObject* LocaleIDClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<LocaleIDObject>(classObject);
}

vm::VMObject* LocaleIDClass::determinePreferredLocales(vm::VMObject* want, vm::VMObject* have, vm::String* keyword)
{
    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel());
    playerToplevel->checkNullArgument(want, "want");
    playerToplevel->checkNullArgument(have, "have");
    playerToplevel->checkNullArgument(keyword, "keyword");
    std::vector<std::string> available = globalization::stringsOf(have);
    const std::string service = globalization::utf8Of(keyword);
    const size_t placed = locale::sortPreferredLocales(globalization::stringsOf(want), available, service.c_str());
    available.resize(placed);
    return globalization::newStringVector(toplevel(), available);
}

} // namespace api
