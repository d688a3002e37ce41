#include "vm/json/JSONClass.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm {

JSONClass::JSONClass(VTable* classVTable) : ClassClosure(classVTable)
{
    createDefaultPrototype();
}

ClassClosure* JSONClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<JSONClass>(classVTable);
}

Atom JSONClass::parseCore(String* text)
{
    JsonParser parser(toplevel(), text);
    return parser.parse();
}

String* JSONClass::stringifySpecializedToString(Atom value, VMObject* propertyList, VMObject* replacer, String* gap)
{
    ArrayObject* list = propertyList ? ArrayObject::fromAtom(propertyList->toAtom()) : nullptr;
    JsonStringifier stringifier(toplevel(), qs3Namespace(), list, replacer, gap);
    return stringifier.stringify(value);
}

Namespace* JSONClass::qs3Namespace()
{
    TraitsBindings* bindings = traits()->getBindings();
    intptr_t binding = bindings->findByName(core()->internConstantString("qs3ns"));
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    if (binding <= 0 || (kind != TraitsBindings::kVar && kind != TraitsBindings::kConst))
        return nullptr;
    Atom slot = getSlotAtom(TraitsBindings::idOf(binding));
    return atomKind(slot) == kNamespaceTag && !atomIsNull(slot) ? static_cast<Namespace*>(atomPointer(slot)) : nullptr;
}

} // namespace vm
