#include "api/natives/filters/BitmapFilterClass.h"

#include "api/natives/filters/BlurFilterObject.h"
#include "api/natives/filters/ColorMatrixFilterObject.h"
#include "api/natives/filters/ConvolutionFilterObject.h"
#include "api/natives/filters/DisplacementMapFilterObject.h"
#include "api/natives/filters/DropShadowFilterObject.h"
#include "api/natives/filters/ShaderFilterObject.h"

#include "render/soft/filters/PlayerGradientFilter.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <memory>
#include <new>
#include <type_traits>

namespace api {

namespace {

template <class Object>
vm::VMObject* make(vm::ClassClosure* classObject, std::unique_ptr<render::PlayerFilter> filter = nullptr)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = vm::VMObject::allocate(vtable->core()->collector(), sizeof(Object), vtable->traits());
    if constexpr (std::is_same_v<Object, DropShadowFilterObject>)
        return ::new (memory) Object(vtable, classObject->prototype(), std::move(filter));
    else
        return ::new (memory) Object(vtable, classObject->prototype());
}

} // namespace

BitmapFilterClass::BitmapFilterClass(vm::VTable* classVTable, ScriptKind kind)
    : vm::ClassClosure(classVTable, createInstance), kind_(kind)
{
    createDefaultPrototype();
}

vm::ClassClosure* BitmapFilterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return createOfKind(classVTable, Abstract);
}

vm::ClassClosure* BitmapFilterClass::createOfKind(vm::VTable* classVTable, ScriptKind kind)
{
    return vm::allocateClass<BitmapFilterClass>(classVTable, kind);
}

vm::VMObject* BitmapFilterClass::createInstance(vm::ClassClosure* classObject)
{
    using render::PlayerFilter;
    switch (static_cast<BitmapFilterClass*>(classObject)->kind()) {
    case DropShadow:
        return make<DropShadowFilterObject>(classObject, std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::DropShadow));
    case Glow:
        return make<DropShadowFilterObject>(classObject, std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::Glow));
    case Bevel:
        return make<DropShadowFilterObject>(classObject, std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::Bevel));
    case GradientGlow:
        return make<DropShadowFilterObject>(classObject, std::make_unique<render::PlayerGradientFilter>(false));
    case GradientBevel:
        return make<DropShadowFilterObject>(classObject, std::make_unique<render::PlayerGradientFilter>(true));
    case Blur:
        return make<BlurFilterObject>(classObject);
    case Convolution:
        return make<ConvolutionFilterObject>(classObject);
    case ColorMatrix:
        return make<ColorMatrixFilterObject>(classObject);
    case DisplacementMap:
        return make<DisplacementMapFilterObject>(classObject);
    case Shader:
        return make<ShaderFilterObject>(classObject);
    case Abstract:
        break;
    }
    classObject->throwCantInstantiate();
}

} // namespace api
