#include "api/natives/display3d/Resource3DObject.h"

#include "api/natives/display3d/Context3DScriptErrors.h"

#include "player/core/script/PlayerToplevel.h"
#include "stage3d/Context3DDevice.h"
#include "stage3d/Context3DResource.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kResourceDisposed = 3694;

} // namespace

void Resource3DHandle::adopt(stage3d::Context3DResource* resource, uint64_t bufferCharge)
{
    dispose();
    resource_ = resource;
    bufferCharge_ = bufferCharge;
}

stage3d::Context3DResource* Resource3DHandle::live() const
{
    return resource_ && resource_->owner() ? resource_ : nullptr;
}

stage3d::Context3DResource* Resource3DHandle::checkLive(vm::VMObject* owner) const
{
    stage3d::Context3DResource* resource = live();
    if (!resource)
        owner->toplevel()->throwError(vm::kClassError, kResourceDisposed);
    return resource;
}

void Resource3DHandle::dispose()
{
    stage3d::Context3DResource* resource = resource_;
    if (!resource)
        return;
    resource_ = nullptr;
    switch (resource->kind()) {
    case stage3d::kTextureKind:
    case stage3d::kCubeTextureKind:
    case stage3d::kRectangleTextureKind:
    case stage3d::kVideoTextureKind:
        static_cast<stage3d::TextureResource*>(resource)->releaseCharge();
        break;
    case stage3d::kProgramKind:
        static_cast<stage3d::ProgramResource*>(resource)->releaseCharge();
        break;
    default:
        if (resource->owner() && bufferCharge_ != 0)
            resource->owner()->releaseResourceCharge(resource->kind(), bufferCharge_);
        break;
    }
    bufferCharge_ = 0;
    resource->release();
}

Resource3DClass::Resource3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Resource3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Resource3DClass>(classVTable);
}

vm::VMObject* Resource3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Resource3DObject>(classObject);
}

Resource3DObject::Resource3DObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

Resource3DObject::~Resource3DObject() = default;

void Resource3DObject::upload(vm::VMObject* vertexProgram, vm::VMObject* fragmentProgram)
{
    // A disposed program has no resource left to take the code: the upload is dropped silently.
    if (handle_.disposed())
        return;
    auto* program = static_cast<stage3d::ProgramResource*>(handle_.checkLive(this));
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(vertexProgram, "source_vertex");
    toplevel->checkNullArgument(fragmentProgram, "source_fragment");
    vm::ByteArray& vertex = static_cast<vm::ByteArrayObject*>(vertexProgram)->bytes();
    vm::ByteArray& fragment = static_cast<vm::ByteArrayObject*>(fragmentProgram)->bytes();
    Context3DScriptErrors errors(toplevel);
    program->upload(vertex.data(), vertex.length(), fragment.data(), fragment.length(), &errors);
}

void Resource3DObject::uploadFromVector(vm::VMObject* data, int32_t, int32_t)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

void Resource3DObject::uploadFromByteArray(vm::VMObject* data, int32_t, int32_t, int32_t)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

Texture3DClass::Texture3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Texture3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Texture3DClass>(classVTable);
}

vm::VMObject* Texture3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Texture3DObject>(classObject);
}

Texture3DObject::Texture3DObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

Texture3DObject::~Texture3DObject() = default;

void Texture3DObject::uploadFromBitmapData(vm::VMObject* source, uint32_t)
{
    playerToplevel()->checkNullArgument(source, "source");
    handle_.checkLive(this);
}

void Texture3DObject::uploadFromByteArray(vm::VMObject* data, uint32_t, uint32_t)
{
    playerToplevel()->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

void Texture3DObject::uploadCompressedTextureFromByteArray(vm::VMObject* data, uint32_t, bool)
{
    playerToplevel()->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

void Texture3DObject::uploadSideFromBitmapData(vm::VMObject* source, uint32_t, uint32_t)
{
    playerToplevel()->checkNullArgument(source, "source");
    handle_.checkLive(this);
}

void Texture3DObject::uploadSideFromByteArray(vm::VMObject* data, uint32_t, uint32_t, uint32_t)
{
    playerToplevel()->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

void Texture3DObject::uploadRectangleFromBitmapData(vm::VMObject* source)
{
    playerToplevel()->checkNullArgument(source, "source");
    handle_.checkLive(this);
}

void Texture3DObject::uploadRectangleFromByteArray(vm::VMObject* data, uint32_t)
{
    playerToplevel()->checkNullArgument(data, "data");
    handle_.checkLive(this);
}

void Texture3DObject::attachNetStream(vm::VMObject*)
{
    handle_.checkLive(this);
}

void Texture3DObject::attachCamera(vm::VMObject*)
{
    handle_.checkLive(this);
}

} // namespace api
