#include "api/natives/text/StaticTextClass.h"

#include "display/StaticText.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace api {
namespace {

constexpr int32_t kCannotBeInstantiated = 2012;

} // namespace

StaticTextClass::StaticTextClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StaticTextClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StaticTextClass>(classVTable);
}

vm::VMObject* StaticTextClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StaticTextObject>(classObject);
}

void StaticTextObject::ctor()
{
    // The player binds a placed node before the constructor runs; script has no node to give.
    if (!node())
        toplevel()->throwArgumentError(kCannotBeInstantiated, core()->internStringLatin1("StaticText"));
}

vm::String* StaticTextObject::get_text()
{
    if (!node())
        return nullptr;
    const std::u16string text = display::staticTextOf(*node());
    if (text.empty())
        return nullptr;
    return core()->newStringUTF16(text.data(), int32_t(text.size()));
}

} // namespace api
