#include "vm/objects/NamespaceClass.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

NamespaceClass::NamespaceClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->recordBuiltinClass(kClassNamespace, this);
    createDefaultPrototype();
}

ClassClosure* NamespaceClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<NamespaceClass>(classVTable);
}

Atom NamespaceClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    if (argc == 0)
        return vm->newNamespaceFromAtom(vm->emptyString()->toAtom(), Namespace::kPublic)->toAtom();
    if (argc == 1)
        return vm->newNamespaceFromAtom(argv[1], Namespace::kPublic)->toAtom();
    Atom prefix = argv[1];
    String* prefixText = vm->atomToString(prefix);
    Namespace* ns = nullptr;
    if (prefixText->isEmpty() || !vm->atomToString(argv[2])->isEmpty())
        ns = vm->newNamespaceWithPrefix(prefix, argv[2], Namespace::kPublic);
    if (!ns)
        toplevel()->throwTypeError(1098, prefixText);
    return ns->toAtom();
}

Atom NamespaceClass::call(int32_t argc, Atom* argv)
{
    if (argc == 1 && atomKind(argv[1]) == kNamespaceTag && !atomIsNull(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

} // namespace vm
