#include "api/natives/media/VideoClass.h"

#include "api/natives/media/VideoObject.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {

VideoClass::VideoClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* VideoClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<VideoClass>(classVTable);
}

vm::VMObject* VideoClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<VideoObject>(classObject);
}

VideoObject::VideoObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

VideoObject::~VideoObject()
{
    gc::RCObject::clearSlot(&source_);
}

void VideoObject::ctor(int32_t width, int32_t height)
{
    if (display::SObject* placed = node(); placed && placed->character && placed->character->kind != display::SCharacter::Video) {
        auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
        const display::ScriptPlayer* movie = placed->character->movie;
        toplevel->playerCore()->throwInvalidContent(toplevel, movie ? movie->resolvedUrl() : std::string());
    }
    const bool sized = width != 0 && height != 0;
    width_ = sized ? width : kDefaultWidth;
    height_ = sized ? height : kDefaultHeight;
    // An empty node lets the object join the display list; it shows no pictures here.
    ensureNode(display::SCharacter::Shape);
}

void VideoObject::attachNetStream(vm::VMObject* netStream)
{
    gc::GC::writeBarrierRC(collector(), this, &source_, netStream);
}

void VideoObject::attachCamera(vm::VMObject* camera)
{
    gc::GC::writeBarrierRC(collector(), this, &source_, camera);
}

} // namespace api
