#include "api/natives/display3d/Resource3DObject.h"

#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Display3DSupport.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kResourceDisposed = 3694;

} // namespace

using display3d::numberText;

void Resource3DLink::attach(vm::VMObject* owner, Context3DObject* context, std::string name)
{
    gc::GC::writeBarrierRC(owner->collector(), owner, &context_, context);
    name_ = std::move(name);
}

void Resource3DLink::detach()
{
    gc::RCObject::clearSlot(&context_);
}

void Resource3DLink::checkLive(vm::VMObject* owner) const
{
    if (disposed_ || !context_ || context_->disposed())
        owner->toplevel()->throwError(vm::kClassError, kResourceDisposed);
}

void Resource3DLink::perform(vm::VMObject* owner, const std::string& operation)
{
    checkLive(owner);
    context_->perform(name_ + " " + operation);
}

void Resource3DLink::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    if (context_)
        context_->perform(name_ + " dispose");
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

Resource3DObject::~Resource3DObject()
{
    link_.detach();
}

void Resource3DObject::upload(vm::VMObject* vertexProgram, vm::VMObject* fragmentProgram)
{
    // A disposed program has no resource left to take the code: the upload is dropped silently.
    if (link_.disposed() || !link_.context())
        return;
    link_.checkLive(this);
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(vertexProgram, "source_vertex");
    toplevel->checkNullArgument(fragmentProgram, "source_fragment");
    link_.perform(this, "upload");
}

void Resource3DObject::uploadFromVector(vm::VMObject* data, int32_t start, int32_t count)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    link_.perform(this, "uploadFromVector " + numberText(start) + " " + numberText(count));
}

void Resource3DObject::uploadFromByteArray(vm::VMObject* data, int32_t byteArrayOffset, int32_t start, int32_t count)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    link_.perform(this, "uploadFromByteArray " + numberText(byteArrayOffset) + " " + numberText(start) + " " + numberText(count));
}

void Resource3DObject::dispose()
{
    link_.dispose();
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

Texture3DObject::~Texture3DObject()
{
    link_.detach();
}

void Texture3DObject::uploadFromBitmapData(vm::VMObject* source, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(source, "source");
    link_.perform(this, "uploadFromBitmapData " + numberText(miplevel));
}

void Texture3DObject::uploadFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(data, "data");
    link_.perform(this, "uploadFromByteArray " + numberText(byteArrayOffset) + " " + numberText(miplevel));
}

void Texture3DObject::uploadCompressedTextureFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, bool async)
{
    playerToplevel()->checkNullArgument(data, "data");
    link_.perform(this, "uploadCompressedTextureFromByteArray " + numberText(byteArrayOffset) + (async ? " async" : ""));
}

void Texture3DObject::uploadSideFromBitmapData(vm::VMObject* source, uint32_t side, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(source, "source");
    link_.perform(this, "uploadFromBitmapData " + numberText(side) + " " + numberText(miplevel));
}

void Texture3DObject::uploadSideFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(data, "data");
    link_.perform(this, "uploadFromByteArray " + numberText(byteArrayOffset) + " " + numberText(side) + " " + numberText(miplevel));
}

void Texture3DObject::uploadRectangleFromBitmapData(vm::VMObject* source)
{
    playerToplevel()->checkNullArgument(source, "source");
    link_.perform(this, "uploadFromBitmapData");
}

void Texture3DObject::uploadRectangleFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset)
{
    playerToplevel()->checkNullArgument(data, "data");
    link_.perform(this, "uploadFromByteArray " + numberText(byteArrayOffset));
}

void Texture3DObject::attachNetStream(vm::VMObject* netStream)
{
    link_.perform(this, std::string("attachNetStream ") + (netStream ? "stream" : "null"));
}

void Texture3DObject::attachCamera(vm::VMObject* camera)
{
    link_.perform(this, std::string("attachCamera ") + (camera ? "camera" : "null"));
}

} // namespace api
