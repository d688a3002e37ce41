#include "api/natives/media/VideoClass.h"

#include "api/natives/media/VideoObject.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "legacy/natives/LegacyCamera.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "net/StreamEngine.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <memory>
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
    detachCamera();
    gc::RCObject::clearSlot(&source_);
}

namespace {

// The placeholder a Video made by script shows; from version 10 on each object gets a record of its
// own, its id moved off the placeholder's.
constexpr uint16_t kVideoPlaceholderId = 65527;
constexpr uint16_t kOwnVideoId = 65523;
constexpr int32_t kFirstOwnVideoVersion = 10;

display::SCharacter* videoCharacter(display::ScriptPlayer& movie, int32_t width, int32_t height)
{
    const bool shared = movie.version() < kFirstOwnVideoVersion;
    if (display::SCharacter* found = shared ? movie.findCharacter(kVideoPlaceholderId) : nullptr)
        return found;
    display::SCharacter* made = movie.defineCharacter(kVideoPlaceholderId, display::SCharacter::Video);
    if (!made)
        return nullptr;
    made->bounds = made->edgeBounds = {0, width * 20, 0, height * 20};
    made->video = std::make_unique<display::SCharacter::VideoFields>();
    if (!shared)
        made->id = kOwnVideoId;
    return made;
}

} // namespace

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
    if (node())
        return;
    display::ScriptPlayer* movie = playerCore()->runningMovie();
    display::SCharacter* character = movie ? videoCharacter(*movie, width_, height_) : nullptr;
    if (!character)
        return;
    if (display::SObject* made = playerCore()->createNativeDisplayObject(character, false))
        bindNode(made);
}

uint8_t* VideoObject::videoFlags()
{
    display::SObject* placed = node();
    display::SCharacter* character = placed ? placed->character : nullptr;
    return character && character->kind == display::SCharacter::Video && character->video ? &character->video->flags : nullptr;
}

int32_t VideoObject::get_deblocking()
{
    const uint8_t* flags = videoFlags();
    return flags ? *flags >> 1 & 7 : 0;
}

void VideoObject::set_deblocking(int32_t value)
{
    if (uint8_t* flags = videoFlags())
        *flags = uint8_t((*flags & ~0x0e) | std::clamp(value, 0, 7) << 1);
}

bool VideoObject::get_smoothing()
{
    const uint8_t* flags = videoFlags();
    return flags && (*flags & 1);
}

void VideoObject::set_smoothing(bool value)
{
    if (uint8_t* flags = videoFlags())
        *flags = uint8_t(value ? *flags | 1 : *flags & ~1);
}

net::StreamPeer* VideoObject::streamPeer() const
{
    return sourceIsStream_ && source_ ? static_cast<NetStreamObject*>(source_)->peer() : nullptr;
}

void VideoObject::detachCamera()
{
    if (auto* camera = reinterpret_cast<legacy::LegacyCamera*>(cameraLink_))
        camera->removeDisplayConsumer(node());
    cameraLink_ = 0;
}

int32_t VideoObject::get_videoWidth()
{
    if (auto* camera = reinterpret_cast<legacy::LegacyCamera*>(cameraLink_))
        return camera->frame().width;
    int32_t width = 0, height = 0;
    if (net::StreamPeer* peer = node() ? streamPeer() : nullptr)
        peer->decodedVideoSize(width, height);
    return width;
}

int32_t VideoObject::get_videoHeight()
{
    if (auto* camera = reinterpret_cast<legacy::LegacyCamera*>(cameraLink_))
        return camera->frame().height;
    int32_t width = 0, height = 0;
    if (net::StreamPeer* peer = node() ? streamPeer() : nullptr)
        peer->decodedVideoSize(width, height);
    return height;
}

void VideoObject::clear()
{
    if (net::StreamPeer* peer = streamPeer())
        peer->clearVideo();
}

void VideoObject::attachNetStream(vm::VMObject* netStream)
{
    if (netStream == source_ && sourceIsStream_)
        return;
    detachCamera();
    if (net::StreamPeer* previous = streamPeer())
        previous->attachVideo(nullptr);
    gc::GC::writeBarrierRC(collector(), this, &source_, netStream);
    sourceIsStream_ = netStream != nullptr;
    if (net::StreamPeer* peer = node() ? streamPeer() : nullptr)
        peer->attachVideo(node());
}

void VideoObject::attachCamera(vm::VMObject* camera)
{
    if (net::StreamPeer* previous = streamPeer())
        previous->attachVideo(nullptr);
    detachCamera();
    gc::GC::writeBarrierRC(collector(), this, &source_, camera);
    sourceIsStream_ = false;
    legacy::LegacyCamera* device = camera ? static_cast<CameraObject*>(camera)->camera() : nullptr;
    if (device && node()) {
        device->addDisplayConsumer(node(), &cameraLink_);
        cameraLink_ = reinterpret_cast<intptr_t>(device);
    }
}

} // namespace api
