#include "api/natives/loader/LoaderClass.h"

#include "api/natives/loader/LoaderObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

#include <algorithm>

namespace api {

LoaderClass::LoaderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* LoaderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(LoaderClass), classVTable->traits());
    return ::new (memory) LoaderClass(classVTable);
}

vm::VMObject* LoaderClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(LoaderObject), vtable->traits());
    return ::new (memory) LoaderObject(vtable, classObject->prototype());
}

bool LoaderClass::noteMovieUrl(const std::string& url)
{
    const bool seen = std::find(movieUrls_.begin(), movieUrls_.end(), url) != movieUrls_.end();
    movieUrls_.push_back(url);
    return seen;
}

} // namespace api
