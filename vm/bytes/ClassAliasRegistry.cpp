#include "vm/bytes/ClassAliasRegistry.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include "gc/ManualAllocator.h"

namespace vm {

namespace {

ClassClosure* classAt(const AtomList& list, uint32_t index)
{
    return static_cast<ClassClosure*>(atomPointer(list.get(index)));
}

} // namespace

void* ClassAliasRegistry::operator new(size_t size)
{
    return gc::manualAlloc(size);
}

void ClassAliasRegistry::operator delete(void* memory)
{
    gc::manualFree(memory);
}

ClassAliasRegistry::ClassAliasRegistry(Toplevel* toplevel)
    : gc::GCRoot(toplevel->core()->collector()), toplevel_(toplevel), aliases_(toplevel->core()->collector()),
      classes_(toplevel->core()->collector()), reverseClasses_(toplevel->core()->collector()),
      reverseAliases_(toplevel->core()->collector())
{
}

int32_t ClassAliasRegistry::indexOfAlias(String* alias) const
{
    for (uint32_t i = 0; i < aliases_.length(); ++i) {
        if (static_cast<String*>(atomPointer(aliases_.get(i)))->equals(alias))
            return int32_t(i);
    }
    return -1;
}

void ClassAliasRegistry::registerClassAlias(String* aliasName, ClassClosure* classObject)
{
    VMCore* core = toplevel_->core();
    if (!classObject)
        toplevel_->throwTypeError(2007, core->newConstantString("classObject"));
    if (!aliasName)
        toplevel_->throwTypeError(2007, core->newConstantString("aliasName"));
    String* alias = core->internString(aliasName);
    if (alias->length() == 0)
        toplevel_->throwArgumentError(2085, core->newConstantString("aliasName"));
    int32_t index = indexOfAlias(alias);
    if (index >= 0) {
        // The class formerly under this alias loses its name.
        Atom former = classes_.get(uint32_t(index));
        int32_t reverse = reverseClasses_.indexOf(former);
        if (reverse >= 0) {
            reverseClasses_.removeAt(uint32_t(reverse));
            reverseAliases_.removeAt(uint32_t(reverse));
        }
        classes_.set(uint32_t(index), classObject->toAtom());
    } else {
        aliases_.add(alias->toAtom());
        classes_.add(classObject->toAtom());
    }
    int32_t reverse = reverseClasses_.indexOf(classObject->toAtom());
    if (reverse >= 0) {
        reverseAliases_.set(uint32_t(reverse), alias->toAtom());
    } else {
        reverseClasses_.add(classObject->toAtom());
        reverseAliases_.add(alias->toAtom());
    }
}

ClassClosure* ClassAliasRegistry::getClassByAlias(String* aliasName)
{
    VMCore* core = toplevel_->core();
    if (!aliasName)
        toplevel_->throwTypeError(2007, core->newConstantString("aliasName"));
    if (aliasName->length() == 0)
        toplevel_->throwArgumentError(2085, core->newConstantString("aliasName"));
    ClassClosure* found = findClassByAlias(aliasName);
    if (!found)
        toplevel_->throwError(kClassReferenceError, 1014, aliasName);
    return found;
}

String* ClassAliasRegistry::aliasOfClass(Traits* instanceTraits) const
{
    for (uint32_t i = 0; i < reverseClasses_.length(); ++i) {
        if (classAt(reverseClasses_, i)->instanceTraits() == instanceTraits)
            return static_cast<String*>(atomPointer(reverseAliases_.get(i)));
    }
    return toplevel_->core()->emptyString();
}

ClassClosure* ClassAliasRegistry::findClassByAlias(String* alias) const
{
    int32_t index = indexOfAlias(alias);
    return index >= 0 ? classAt(classes_, uint32_t(index)) : nullptr;
}

ClassClosure* ClassAliasRegistry::classForAlias(String* alias) const
{
    ClassClosure* found = findClassByAlias(alias);
    return found ? found : toplevel_->objectClass();
}

} // namespace vm
