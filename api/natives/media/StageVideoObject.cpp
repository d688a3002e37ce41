#include "api/natives/media/StageVideoObject.h"

#include "api/natives/media/CameraObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/net/NetStreamObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageView.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VectorClass.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <new>

namespace api {

namespace {

constexpr int32_t kVideoBadParameter = 2004;
constexpr int32_t kVideoOutOfRange = 2006;
constexpr int32_t kVideoFirstRangeErrorVersion = 13;
constexpr double kVideoLowestEdge = -8192;
constexpr double kVideoHighestEdge = 8191;
constexpr double kVideoEmptyMark = 0x7FFFFFF;
constexpr double kVideoLargestZoom = 16;
constexpr int32_t kVideoUnnamedColorSpace = 21;
constexpr int32_t kVideoUnknownColorSpace = 5;

double videoPointField(vm::Toplevel* toplevel, vm::VMObject* object, const char* name)
{
    return object->core()->atomToNumber(toplevel->getPublicProperty(object->toAtom(), object->core()->internConstantString(name)));
}

} // namespace

StageVideoClass::StageVideoClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageVideoClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageVideoClass>(classVTable);
}

vm::VMObject* StageVideoClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StageVideoObject>(classObject);
}

StageVideoObject::StageVideoObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

StageVideoObject::~StageVideoObject()
{
    detachStream();
    detachCamera();
    gc::RCObject::clearSlot(&colorSpaceList_);
    gc::RCObject::clearSlot(&source_);
}

const char* StageVideoObject::colorSpaceName(int32_t index)
{
    static const char* const kNames[] = {"BT.601", "BT.709", "SMP240M", "USFCC", "Custom", "Unknown", "RGB"};
    static const char* const kFullRange[] = {"BT.601 full range", "BT.709 full range", "SMP240M full range", "USFCC full range",
                                             "Custom full range"};
    if (index >= 0 && index <= 6)
        return kNames[index];
    if (index >= 16 && index <= 20)
        return kFullRange[index - 16];
    return "Unknown";
}

void StageVideoObject::attachToView(display::DisplayList* list, int32_t plane)
{
    list_ = list;
    plane_ = plane;
}

void StageVideoObject::resetVideo()
{
    dispatchRenderState(0, kVideoUnknownColorSpace, nullptr);
    detachStream();
    detachCamera();
    setSource(nullptr);
    list_ = nullptr;
    plane_ = -1;
}

bool StageVideoObject::dispatchRenderState(int32_t state, int32_t colorSpace, vm::String* codec)
{
    const char* status = state == 1 ? "software" : state == 2 ? "accelerated" : "unavailable";
    return dispatchStageVideoEvent(core()->internConstantString(status), core()->internConstantString(colorSpaceName(colorSpace)), codec);
}

void StageVideoObject::setSource(vm::VMObject* source)
{
    gc::GC::writeBarrierRC(collector(), this, &source_, source);
}

void StageVideoObject::requestLayout()
{
    if (!list_)
        return;
    if (player::StageView* view = playerCore()->player().viewOfStage(*list_))
        view->layOutStageVideos();
}

void StageVideoObject::throwParameterError(int32_t errorId)
{
    if (SoundScript::contentVersion(playerToplevel()) >= kVideoFirstRangeErrorVersion)
        toplevel()->throwRangeError(errorId);
    toplevel()->throwArgumentError(errorId);
}

void StageVideoObject::detachCamera()
{
    if (camera_)
        camera_->removeFrameConsumer(this);
}

void StageVideoObject::detachStream()
{
    if (streamLink_)
        streamPeer_->attachStageVideo(nullptr, nullptr);
    streamPeer_ = nullptr;
}

void StageVideoObject::attachNetStream(vm::VMObject* netStream)
{
    detachCamera();
    net::StreamPeer* peer = netStream ? static_cast<NetStreamObject*>(netStream)->peer() : nullptr;
    if (!peer || peer != streamPeer_ || !streamLink_) {
        detachStream();
        if (peer) {
            streamPeer_ = peer;
            peer->attachStageVideo(this, &streamLink_);
        }
    }
    setSource(netStream);
    requestLayout();
}

std::unique_ptr<net::NativePlayback> StageVideoObject::createNativePlayback(net::NativePlaybackEvents& events)
{
    // Only a plane of a view can show the platform's player.
    if (!list_)
        return nullptr;
    return PlatformFactory::of(playerCore()->player()).makeStageVideoPlayback(*this, events);
}

int32_t StageVideoObject::contentVersion() const
{
    return SoundScript::contentVersion(playerToplevel());
}

void StageVideoObject::showNativePlayback(net::NativePlayback* playback)
{
    nativePlayback_ = playback;
    requestLayout();
}

void StageVideoObject::setNativeVisible(bool visible)
{
    if (visible == nativeVisible_)
        return;
    nativeVisible_ = visible;
    requestLayout();
}

void StageVideoObject::attachCamera(vm::VMObject* camera)
{
    detachStream();
    detachCamera();
    setSource(camera);
    // Only a plane of a view shows anything: without one the camera is not asked for frames.
    if (legacy::LegacyCamera* device = camera && list_ ? static_cast<CameraObject*>(camera)->camera() : nullptr)
        device->addFrameConsumer(this, &camera_);
    // The view shows a plane once it has a source.
    requestLayout();
}

void StageVideoObject::cameraFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    if (player::StageView* view = list_ ? playerCore()->player().viewOfStage(*list_) : nullptr)
        view->showStageVideoPicture(plane_, pixels, width, height, rowBytes);
}

int32_t StageVideoObject::get_videoWidth() const
{
    int32_t width = 0, height = 0;
    if (camera_)
        return camera_->frame().width;
    if (streamLink_)
        streamPeer_->decodedVideoSize(width, height);
    return width;
}

int32_t StageVideoObject::get_videoHeight() const
{
    int32_t width = 0, height = 0;
    if (camera_)
        return camera_->frame().height;
    if (streamLink_)
        streamPeer_->decodedVideoSize(width, height);
    return height;
}

vm::VMObject* StageVideoObject::get_viewPort()
{
    vm::ClassClosure* rectangleClass = SoundScript::requireClass(playerToplevel(), "skellan.geom.Rectangle");
    vm::VMCore* core = this->core();
    vm::Atom argv[] = {rectangleClass->toAtom(), core->doubleToAtom(viewport_[0]), core->doubleToAtom(viewport_[1]),
                       core->doubleToAtom(viewport_[2] - viewport_[0]), core->doubleToAtom(viewport_[3] - viewport_[1])};
    return static_cast<vm::VMObject*>(vm::atomPointer(rectangleClass->construct(4, argv)));
}

void StageVideoObject::set_viewPort(vm::VMObject* rect)
{
    playerToplevel()->checkNullArgument(rect, "rect");
    vm::Toplevel* toplevel = this->toplevel();
    const double x = videoPointField(toplevel, rect, "x"), y = videoPointField(toplevel, rect, "y");
    const double width = videoPointField(toplevel, rect, "width"), height = videoPointField(toplevel, rect, "height");
    for (double value : {x, y, width, height})
        if (!std::isfinite(value))
            throwParameterError(kVideoBadParameter);
    const double left = x, top = y, right = x + width, bottom = y + height;
    if (left < kVideoLowestEdge || left > kVideoHighestEdge || top < kVideoLowestEdge || top > kVideoHighestEdge || right - left > kVideoHighestEdge ||
        bottom - top > kVideoHighestEdge)
        throwParameterError(kVideoOutOfRange);
    if (left == kVideoEmptyMark || top == kVideoEmptyMark || right == kVideoEmptyMark || bottom == kVideoEmptyMark || left > right || top > bottom)
        throwParameterError(kVideoBadParameter);
    if (left == viewport_[0] && top == viewport_[1] && right == viewport_[2] && bottom == viewport_[3])
        return;
    viewport_[0] = left, viewport_[1] = top, viewport_[2] = right, viewport_[3] = bottom;
    requestLayout();
}

vm::VMObject* StageVideoObject::newPoint(double x, double y)
{
    vm::ClassClosure* pointClass = SoundScript::requireClass(playerToplevel(), "skellan.geom.Point");
    vm::Atom argv[] = {pointClass->toAtom(), core()->doubleToAtom(x), core()->doubleToAtom(y)};
    return static_cast<vm::VMObject*>(vm::atomPointer(pointClass->construct(2, argv)));
}

vm::VMObject* StageVideoObject::get_pan()
{
    return newPoint(pan_[0], pan_[1]);
}

void StageVideoObject::set_pan(vm::VMObject* point)
{
    playerToplevel()->checkNullArgument(point, "pan");
    const double x = videoPointField(toplevel(), point, "x"), y = videoPointField(toplevel(), point, "y");
    if (!std::isfinite(x) || !std::isfinite(y))
        throwParameterError(kVideoBadParameter);
    if (x < -1 || x > 1 || y < -1 || y > 1)
        throwParameterError(kVideoOutOfRange);
    if (x == pan_[0] && y == pan_[1])
        return;
    pan_[0] = x, pan_[1] = y;
    requestLayout();
}

vm::VMObject* StageVideoObject::get_zoom()
{
    return newPoint(zoom_[0], zoom_[1]);
}

void StageVideoObject::set_zoom(vm::VMObject* point)
{
    playerToplevel()->checkNullArgument(point, "zoom");
    const double x = videoPointField(toplevel(), point, "x"), y = videoPointField(toplevel(), point, "y");
    if (!std::isfinite(x) || !std::isfinite(y))
        throwParameterError(kVideoBadParameter);
    if (x < 1 || x > kVideoLargestZoom || y < 1 || y > kVideoLargestZoom)
        throwParameterError(kVideoOutOfRange);
    if (x == zoom_[0] && y == zoom_[1])
        return;
    zoom_[0] = x, zoom_[1] = y;
    requestLayout();
}

void StageVideoObject::set_depth(int32_t depth)
{
    if (depth == depth_)
        return;
    depth_ = depth;
    requestLayout();
}

vm::VMObject* StageVideoObject::get_colorSpaces()
{
    vm::Toplevel* toplevel = this->toplevel();
    if (!colorSpaceList_) {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        gc::GC::writeBarrierRC(collector(), this, &colorSpaceList_, vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0));
    }
    auto* list = static_cast<vm::TypedVectorObject*>(colorSpaceList_);
    player::StageView* view = list_ ? playerCore()->player().viewOfStage(*list_) : nullptr;
    uint32_t count = 0;
    if (view) {
        for (int32_t index : view->stageVideoColorSpaces(plane_)) {
            if (index == kVideoUnnamedColorSpace)
                continue;
            list->setLength(count + 1);
            list->setUintProperty(count++, core()->internConstantString(colorSpaceName(index))->toAtom());
        }
    }
    list->setLength(count);
    return list;
}

} // namespace api
