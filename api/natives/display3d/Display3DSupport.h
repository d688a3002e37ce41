#pragma once

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace api::display3d {

template <typename Object>
vm::VMObject* allocateInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = vm::VMObject::allocate(vtable->core()->collector(), sizeof(Object), vtable->traits());
    return ::new (memory) Object(vtable, classObject->prototype());
}

template <typename Class>
vm::ClassClosure* allocateClass(vm::VTable* classVTable)
{
    void* memory = vm::VMObject::allocate(classVTable->core()->collector(), sizeof(Class), classVTable->traits());
    return ::new (memory) Class(classVTable);
}

// A number as the device's operation text shows it: whole numbers without a fraction.
inline std::string numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

} // namespace api::display3d
