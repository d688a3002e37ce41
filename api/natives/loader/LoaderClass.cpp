#include "api/natives/loader/LoaderClass.h"

#include "api/natives/loader/LoaderObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <algorithm>

namespace api {

LoaderClass::LoaderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* LoaderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<LoaderClass>(classVTable);
}

vm::VMObject* LoaderClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<LoaderObject>(classObject);
}

bool LoaderClass::noteMovieUrl(const std::string& url)
{
    const bool seen = std::find(movieUrls_.begin(), movieUrls_.end(), url) != movieUrls_.end();
    movieUrls_.push_back(url);
    return seen;
}

} // namespace api
